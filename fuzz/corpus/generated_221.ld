PROGRAM
RUNG
    PARALLEL
        SERIES
            TON Tq 99999
        END
        LES Tdelay Xa
        SERIES
            DIV Rflag Rflag dest
            PERSIST Ccount
        END
    END
    TOF Tq 150000
    UART_RECV ch
    RES Tdelay
    RTO Tq 100000
    GEQ Xstart v
END
RUNG
    COIL Rflag 1 1 1
    PARALLEL
        TOF Tdelay 150000
        GEQ w -2147483648
    END
    SHIFT_REGISTER reg 0
    CTU Ccount 32768
    PARALLEL
    END
    SET_PWM duty 32768
END
RUNG
    OSF
    SHIFT_REGISTER reg 40000
END
RUNG
    PARALLEL
        SHIFT_REGISTER reg 5
    END
    GRT 100 1638450000
    MOVE w 150000
END
