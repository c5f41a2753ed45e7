MICRO=Nonexistent
CYCLE=100000
BAUD=40000
PROGRAM
RUNG
    PERSIST Ymotor
    PARALLEL
        UART_SEND ch
        COMMENT note\nline two
        PERSIST dest
    END
END
RUNG
    TOF Tdelay 100000
END
