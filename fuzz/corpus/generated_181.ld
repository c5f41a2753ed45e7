MICRO=Atmel AVR ATmega8 28-PDIP
COMPILED=55762
PROGRAM
RUNG
    MOVE Xb Ccount
    CONTACTS start 0
    PARALLEL
        COMMENT note\nline two
        READ_ADC A0
        TOF Tdelay 150000
        UART_SEND ch
    END
    PARALLEL
        MOVE w -1
        SERIES
            CONTACTS Xb 0
            READ_ADC A0
            TOF Tq -5
        END
    END
END
RUNG
    RES Tdelay
    OSF
END
