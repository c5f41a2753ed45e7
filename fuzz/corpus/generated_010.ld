BAUD=78671
COMPILED=100000
PROGRAM
RUNG
    PARALLEL
        READ_ADC A0
        SERIES
            COMMENT note\nline two
            OSR
            READ_ADC A0
        END
    END
    PARALLEL
        TOF Tdelay 99999
        SERIES
            CONTACTS Xa 0
        END
    END
    GEQ Rflag Ymotor
    SUB Yq 100 $bad
END
RUNG
END
RUNG
    UART_SEND ch
END
RUNG
    PARALLEL
        SERIES
            PERSIST Xb
            FORMATTED_STRING (none) 2 72 105
        END
    END
END
