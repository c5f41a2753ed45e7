CYCLE=99999
BAUD=5
PROGRAM
RUNG
    PARALLEL
        RES Ccount
        MOVE Yq Ccount
        READ_ADC A0
    END
    OSF
END
RUNG
END
RUNG
    PERSIST Ccount
    UART_RECV ch
    OSR
    TON Tdelay 99999
    SET_PWM duty 40000
END
RUNG
    PARALLEL
        TOF Tq 99999
    END
    UART_SEND ch
    OPEN
END
