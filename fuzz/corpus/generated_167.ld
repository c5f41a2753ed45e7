PROGRAM
RUNG
END
RUNG
    MOVE Tdelay 0
    SUB dest w Rflag
    PARALLEL
        MOVE Yq Rx
        CTU Ccount 17857
        SERIES
            FORMATTED_STRING (none) 2 72 105
            COIL Rflag 0 0 1
            PARALLEL
                COMMENT note\nline two
                PERSIST Xb
                OSR
                PIECEWISE_LINEAR w Xb 2 -39 41 -31 61
            END
        END
        SHIFT_REGISTER reg 5
    END
END
RUNG
    FORMATTED_STRING (none) 2 97 92
    MOVE v Yq
END
