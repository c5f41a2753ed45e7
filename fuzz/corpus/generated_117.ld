MICRO=Atmel AVR ATmega8 28-PDIP
BAUD=0
IO LIST
    Xa at 37
    Xb at 6
    Yq at 36
    A0 at 14
END
PROGRAM
RUNG
    COIL Ymotor 0 0 0
    NEQ 'A' Rx
    COMMENT note\nline two
    OSR
END
RUNG
    TON Tdelay 150000
    PARALLEL
        SERIES
            RES Ccount
            COMMENT note\nline two
        END
        CONTACTS Xa 1
        SERIES
            CONTACTS Yq 0
            CONTACTS start 1
            READ_ADC A0
        END
    END
    FORMATTED_STRING (none) 8 92 120 52 49 92 114 92 110
    UART_SEND ch
    SHIFT_REGISTER reg 1
    PARALLEL
        PERSIST Xa
    END
END
