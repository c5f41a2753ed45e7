MICRO=Atmel AVR ATmega8 28-PDIP
CYCLE=99999999999
COMPILED=2141
PROGRAM
RUNG
END
RUNG
    SHIFT_REGISTER reg -1
    SET_PWM duty 1
    PERSIST Xb
    PARALLEL
        SERIES
            CTU Ccount 2147483647
            PARALLEL
                PERSIST Xb
                SHIFT_REGISTER reg 1
            END
            CONTACTS Xa 1
            PARALLEL
                PERSIST Xstart
                SET_PWM duty 32768
            END
        END
        PERSIST Rflag
        READ_ADC A0
    END
END
RUNG
    PARALLEL
        COIL Xa 1 1 1
    END
    UART_RECV ch
END
