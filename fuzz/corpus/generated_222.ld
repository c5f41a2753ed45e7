BAUD=1
COMPILED=99999999999
PROGRAM
RUNG
    CTU Ccount 99999
    PARALLEL
        RES Ccount
        COMMENT note\nline two
        READ_ADC A0
        MUL Ccount Xa 40000
    END
    RES Tdelay
    CONTACTS Yq 1
END
RUNG
    FORMATTED_STRING (none) 2 92 116
    PARALLEL
        SERIES
            LEQ Ymotor Xa
            EQU Ymotor w
            DIV Yq 31983 Ymotor
            PERSIST Tdelay
        END
        COMMENT note\nline two
    END
    UART_SEND ch
END
RUNG
END
