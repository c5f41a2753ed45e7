MICRO=Atmel AVR ATmega16 40-PDIP
PROGRAM
RUNG
    GRT Rflag 2147483647
    PARALLEL
        READ_ADC A0
        SERIES
        END
        UART_RECV ch
        GRT 15544 Ccount
    END
    CONTACTS Rflag 0
END
RUNG
    MOVE Ccount 21368
    UART_RECV ch
    READ_ADC A0
    PARALLEL
        READ_ADC A0
        ADD v Xstart Yq
        MASTER_RELAY
        READ_ADC A0
    END
END
RUNG
    FORMATTED_STRING (none) 2 72 105
    UART_SEND ch
END
