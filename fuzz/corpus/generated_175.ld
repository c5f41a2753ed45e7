MICRO=Atmel AVR ATmega16 40-PDIP
CRYSTAL=150000
PROGRAM
RUNG
END
RUNG
    SHIFT_REGISTER reg 40000
    SET_PWM duty 5
END
RUNG
    PARALLEL
        SERIES
            PARALLEL
                LES 40000 Tdelay
                COIL Yq 1 0 1
                UART_SEND ch
                EQU Ymotor -32768
            END
            PARALLEL
            END
        END
        FORMATTED_STRING (none) 2 92 116
        FORMATTED_STRING (none) 2 97 92
    END
END
RUNG
    PIECEWISE_LINEAR Xa Ccount 2 -44 -54 -38 12
    COMMENT note\nline two
    READ_ADC A0
END
