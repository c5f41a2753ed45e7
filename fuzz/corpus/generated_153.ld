MICRO=Nonexistent
CYCLE=95745
BAUD=1
COMPILED=1
PROGRAM
RUNG
    PARALLEL
        SERIES
        END
        COMMENT note\nline two
    END
    COMMENT note\nline two
END
RUNG
    PARALLEL
        SERIES
            TOF Tq 100000
            UART_RECV ch
            UART_RECV ch
        END
    END
    PARALLEL
        RES Tdelay
        UART_RECV ch
        RTO Tdelay 99999
    END
    PIECEWISE_LINEAR Xa v 32 
    COIL Rflag 0 0 0
    UART_SEND ch
END
RUNG
    COMMENT note\nline two
END
