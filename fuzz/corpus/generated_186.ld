CYCLE=1638450000
BAUD=2147483647
PROGRAM
RUNG
    PARALLEL
        SHORT
        SERIES
            PIECEWISE_LINEAR Xa Xa 1 -44 -75
            PARALLEL
                SHIFT_REGISTER reg -1
            END
            COIL Xa 1 0 1
            PARALLEL
                SHIFT_REGISTER reg 5
                READ_ADC A0
                UART_RECV ch
            END
        END
        SHIFT_REGISTER reg 2
        UART_RECV ch
    END
    UART_RECV ch
    COMMENT note\nline two
    LOOK_UP_TABLE dest dest 3 0 -2147483648 163542 -32768
    COMMENT note\nline two
END
