MICRO=Atmel AVR ATmega16 40-PDIP
CYCLE=40000
COMPILED=-2147483648
IO LIST
    Xa at 34
    Xb at 32
    Yq at 33
    A0 at 2
END
PROGRAM
RUNG
    SHIFT_REGISTER reg -1
    NEQ Ccount dest
END
RUNG
    SET_PWM duty 99999
    COMMENT note\nline two
    GRT v idx
    PARALLEL
        SERIES
            PARALLEL
                PERSIST w
                MOVE Yq Rx
                COIL Yq 1 1 0
                PERSIST dest
            END
            PARALLEL
                SHIFT_REGISTER reg 0
                CTD Ccount 150000
            END
        END
        RTO Tdelay 150000
        SERIES
            PERSIST Xb
            RES Ccount
        END
    END
    MOVE Rx 1
END
