IO LIST
    Xa at 10
    Xb at 24
    Yq at 12
END
PROGRAM
RUNG
    MUL dest 'A' v
    CTD Ccount 190
END
RUNG
END
RUNG
    SET_PWM duty 88864
END
RUNG
    PARALLEL
        UART_SEND ch
        CTD Ccount 32767
        PIECEWISE_LINEAR v v 3 -49 84 -44 -65 -39 -91
        SERIES
            PERSIST Xb
            PARALLEL
            END
            READ_ADC A0
            RES Tdelay
        END
    END
END
