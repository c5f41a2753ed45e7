PROGRAM
RUNG
    TON Tq -5
    SET_PWM duty 99999999999
    CONTACTS Xa 0
    PARALLEL
        COIL Yq 0 1 0
        PERSIST Rflag
        CONTACTS start 1
    END
    PARALLEL
        CTD Ccount 25823
        UART_SEND ch
        OSF
    END
END
RUNG
    CONTACTS Xb 1
    COMMENT note\nline two
END
RUNG
    SHIFT_REGISTER reg 40000
    PARALLEL
    END
END
RUNG
    PARALLEL
        UART_SEND ch
        CTU Ccount -1
        ADD Xa Rx Rflag
        SHIFT_REGISTER reg -1
    END
END
