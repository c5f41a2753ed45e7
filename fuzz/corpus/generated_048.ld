MICRO=Nonexistent
CRYSTAL=100000
IO LIST
    Xa at 9
END
PROGRAM
RUNG
    PIECEWISE_LINEAR Rx Ymotor 3 -26 37 -22 25 -12 -76
    MOVE dest Xa
    READ_ADC A0
    PARALLEL
        SERIES
            SHIFT_REGISTER reg 5
            ADD Yq dest Xstart
            PERSIST nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
        END
        PIECEWISE_LINEAR Xstart Ymotor -1 
    END
    READ_ADC A0
    PARALLEL
    END
END
RUNG
    READ_ADC A0
    PARALLEL
        PERSIST Yq
    END
END
RUNG
    PARALLEL
        MOVE Tdelay 'A'
        SERIES
            PERSIST Ymotor
            PARALLEL
                OPEN
                CONTACTS start 1
                SHIFT_REGISTER reg 5
                RES Tdelay
            END
            COMMENT note\nline two
            PARALLEL
                ADD Rx 99999 Ccount
            END
        END
        COMMENT note\nline two
    END
    ADD Yq Ymotor 194294
    CTU Ccount 16122
    RES Ccount
    UART_SEND ch
    PERSIST Rflag
END
