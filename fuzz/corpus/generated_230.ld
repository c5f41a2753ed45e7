MICRO=Atmel AVR ATmega8 28-PDIP
CYCLE=0
IO LIST
    Xa at 11
    Xb at 24
    Yq at 38
    A0 at 40
END
PROGRAM
RUNG
    COIL Rflag 1 0 1
    RES Tdelay
END
RUNG
END
RUNG
    UART_SEND ch
    SHIFT_REGISTER reg 2
    ADD Xa v v
    PARALLEL
    END
    PARALLEL
        PIECEWISE_LINEAR Tdelay Rflag 32 
        SERIES
            PARALLEL
            END
            PARALLEL
            END
        END
        UART_SEND ch
        PIECEWISE_LINEAR dest Ccount 31 -37 -15 -17 64 -14 9 -13 -29 5 -61 23 -37 42 -71
    END
END
RUNG
    SHIFT_REGISTER reg 0
    UART_RECV ch
    LEQ 100 157245
END
