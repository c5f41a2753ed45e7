MICRO=Atmel AVR ATmega8 28-PDIP
BAUD=32768
COMPILED=-1
PROGRAM
RUNG
    COIL Xa 0 1 0
END
RUNG
    RES Ccount
    PARALLEL
        COIL Rflag 0 1 1
        FORMATTED_STRING v 2 92 51
        SERIES
        END
    END
END
RUNG
    PARALLEL
        SET_PWM duty -32768
        SERIES
            CTU Ccount 84590
            FORMATTED_STRING v 5 118 61 92 45 51
            CONTACTS Xa 1
        END
        SERIES
            PERSIST Rx
            OSF
        END
        SHORT
    END
    RES Ccount
    TON Tq 1000000
    MOVE Ymotor dest
    FORMATTED_STRING (none) 8 92 120 52 49 92 114 92 110
    PARALLEL
        MUL w Ymotor Tdelay
        RES Tdelay
    END
END
RUNG
    SET_PWM duty 40000
    PARALLEL
    END
    PARALLEL
        LES 2 'A'
        COIL Rflag 1 0 1
        UART_SEND ch
        SERIES
        END
    END
    OSR
    PIECEWISE_LINEAR Xstart Rflag 32 
END
