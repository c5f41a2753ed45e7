MICRO=Atmel AVR ATmega8 28-PDIP
BAUD=100
COMPILED=-2147483648
PROGRAM
RUNG
    READ_ADC A0
    OSR
    OSF
    COIL Xa 1 1 0
END
RUNG
    LOOK_UP_TABLE Rflag Rflag 62 0 2 32767 175447 93314 150000 87602
    LES 2 v
    EQU Ymotor Tdelay
    SHIFT_REGISTER reg 0
END
RUNG
    SHIFT_REGISTER reg 40000
    FORMATTED_STRING (none) 2 92 116
    PIECEWISE_LINEAR Rx Xa 3 -26 28 -3 -51 7 -7
    CONTACTS Rflag 1
    PARALLEL
        RES Ccount
        RES Tdelay
    END
    PARALLEL
        CTU Ccount 36513
        READ_ADC A0
        SERIES
            PARALLEL
                PIECEWISE_LINEAR idx Rx -1 
                TON Tq 100000
                GRT 2 100000
                MOVE Yq 135275
            END
            CONTACTS Rflag 0
            UART_RECV ch
        END
    END
END
