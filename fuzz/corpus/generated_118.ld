MICRO=Nonexistent
PROGRAM
RUNG
    COIL Yq 1 0 0
    COIL Yq 0 1 0
    CONTACTS Xb 1
    READ_ADC A0
    COMMENT note\nline two
    PARALLEL
        SHIFT_REGISTER reg -1
        SERIES
        END
    END
END
