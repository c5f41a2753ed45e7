CYCLE=58490
COMPILED=114106
PROGRAM
RUNG
    MOVE Tdelay 67606
    CTU Ccount 1638450000
    CONTACTS Rflag 1
    SHORT
END
RUNG
    COIL Ymotor 1 0 0
    CTC Ccount 100
    PARALLEL
    END
    COMMENT note\nline two
END
RUNG
    SET_PWM duty 29519
    UART_SEND ch
    RTO Tq 99999
END
