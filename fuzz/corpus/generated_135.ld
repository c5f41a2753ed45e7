MICRO=Atmel AVR ATmega8 28-PDIP
COMPILED=1638449999
IO LIST
    Xa at 36
END
PROGRAM
RUNG
    TON Tq -5
    PARALLEL
        OSR
        READ_ADC A0
        FORMATTED_STRING (none) 2 92 116
        SERIES
            COIL Yq 0 1 0
            PARALLEL
                CTU Ccount 100
                UART_SEND ch
                MOVE Tdelay Xa
            END
            PIECEWISE_LINEAR Rx v 1 -43 65
            MOVE Rx v
        END
    END
    RTO Tdelay 100000
END
RUNG
    MASTER_RELAY
    PARALLEL
        SERIES
            PARALLEL
            END
            PERSIST Ccount
        END
        SHIFT_REGISTER reg 1
        MUL Yq 5 Ymotor
        PIECEWISE_LINEAR Xb v 2 -36 15 -28 -51
    END
END
RUNG
    PARALLEL
        RES Tdelay
        PIECEWISE_LINEAR Xa Rx 32 
    END
    EQU Ccount Xstart
END
