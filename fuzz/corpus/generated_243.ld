MICRO=Nonexistent
IO LIST
    Xa at 7
    Xb at 3
END
PROGRAM
RUNG
END
RUNG
END
RUNG
    COMMENT note\nline two
    PARALLEL
    END
    COMMENT note\nline two
    TON Tq 1000000
    PIECEWISE_LINEAR Xb dest 0 
END
RUNG
    PARALLEL
        COMMENT note\nline two
        LES Xa x;y
        SERIES
            SHIFT_REGISTER reg 5
            PIECEWISE_LINEAR Ymotor Xb -1 
            SHIFT_REGISTER reg 40000
        END
        CTD Ccount -2147483648
    END
    SHIFT_REGISTER reg 0
    READ_ADC A0
    PIECEWISE_LINEAR Ccount Xa 2 -44 95 -31 97
    PARALLEL
        COMMENT note\nline two
    END
END
