PROGRAM
RUNG
    COMMENT note\nline two
    FORMATTED_STRING (none) 2 92 116
    LOOK_UP_TABLE dest Ymotor 62 0 0 15583 140209 40000 1 100
    PARALLEL
        RES Tdelay
    END
    SET_PWM duty 40000
END
RUNG
    CTU Ccount 100
END
RUNG
    PARALLEL
        RES Ccount
        MOVE Yq Rx
        SERIES
            MOVE Rx Ymotor
        END
        ADD dest w 40000
    END
    MOVE Tdelay Xstart
    PARALLEL
        FORMATTED_STRING (none) 2 97 92
        SERIES
            CONTACTS Rflag 1
        END
        CTD Ccount 30578
        LOOK_UP_TABLE Yq Rflag 62 0 2867 5 40000 99999 172088 1638449999
    END
    LOOK_UP_TABLE dest dest 0 0 
    PARALLEL
        SET_PWM duty 40000
        COMMENT note\nline two
    END
END
RUNG
    PARALLEL
        CONTACTS Xa 0
        READ_ADC A0
        RES Ccount
        SERIES
            PARALLEL
                PIECEWISE_LINEAR Xstart dest 2 -39 94 -24 -37
                LEQ Rx 0
                PERSIST v
                PIECEWISE_LINEAR Xa Ymotor -1 
            END
            FORMATTED_STRING (none) 2 92 116
            SHIFT_REGISTER reg 1
            PARALLEL
            END
        END
    END
    PARALLEL
    END
    COMMENT note\nline two
END
