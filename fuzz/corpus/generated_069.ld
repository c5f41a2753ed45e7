MICRO=Atmel AVR ATmega16 40-PDIP
CYCLE=1
PROGRAM
RUNG
    PARALLEL
    END
    UART_SEND ch
END
RUNG
    PARALLEL
        UART_SEND ch
        SERIES
            SHIFT_REGISTER reg 5
            FORMATTED_STRING v 2 92 51
            PARALLEL
            END
            CONTACTS Xb 1
        END
        SHIFT_REGISTER reg 1
        MOVE Xa Ccount
    END
    MUL w Ymotor Xa
    SHIFT_REGISTER reg -1
    SET_PWM duty 0
    PIECEWISE_LINEAR Tdelay dest -1 
END
RUNG
    PERSIST Rflag
    READ_ADC A0
    FORMATTED_STRING (none) 2 72 105
END
