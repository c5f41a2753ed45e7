MICRO=Atmel AVR ATmega16 40-PDIP
COMPILED=-2147483648
PROGRAM
RUNG
    PARALLEL
        SERIES
            EQU 32768 Xstart
            UART_SEND ch
            SUB Tdelay Xstart v
        END
        MASTER_RELAY
        SERIES
            PERSIST w
            LOOK_UP_TABLE Tdelay Ccount 62 0 2 1638449999 -1 -32768 -1 1
            LOOK_UP_TABLE Rflag nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn 1 0 150000
            READ_ADC A0
        END
        OSF
    END
    PIECEWISE_LINEAR w Ccount 3 -42 23 -25 -19 -16 -39
    MUL A0 v Xb
    CTU Ccount 5
    FORMATTED_STRING v 2 92 51
    PARALLEL
        OPEN
    END
END
