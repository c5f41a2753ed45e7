MICRO=Atmel AVR ATmega16 40-PDIP
CRYSTAL=2147483647
PROGRAM
RUNG
    COIL Yq 0 1 0
    RES Tdelay
    UART_RECV ch
    PARALLEL
        MOVE v Yq
        COMMENT note\nline two
    END
    UART_RECV ch
    PARALLEL
    END
END
RUNG
END
RUNG
    PARALLEL
    END
    PARALLEL
        SET_PWM duty 178970
        RTO Tdelay 99999
        SERIES
        END
        PIECEWISE_LINEAR Yq Rx 32 
    END
    DIV Ymotor 194846 Ymotor
    SET_PWM duty -2147483648
END
