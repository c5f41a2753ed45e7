MICRO=Nonexistent
CYCLE=1638449999
IO LIST
END
PROGRAM
RUNG
    MUL Tdelay Xa Rflag
    LEQ 40000 Yq
    OSR
    RES Tdelay
    RES Ccount
END
RUNG
    PARALLEL
        MOVE Ymotor 50989
        GRT Xb Tdelay
    END
    PARALLEL
        LOOK_UP_TABLE Yq Xb 62 0 110021 5 39607 1 10632 127396
        SERIES
            CONTACTS Yq 0
            PIECEWISE_LINEAR Yq Rflag 3 -26 -43 -23 -91 -5 51
            COIL Yq 0 0 0
            MOVE $bad Ymotor
        END
        SERIES
            FORMATTED_STRING (none) 8 92 120 52 49 92 114 92 110
            FORMATTED_STRING v 2 92 51
            LOOK_UP_TABLE Ymotor Xb 1 0 -32768
            MOVE Yq Ymotor
        END
        SERIES
        END
    END
    PIECEWISE_LINEAR dest Tdelay 31 -30 24 -28 -44 -20 -69 -3 -29 11 80 17 -5 23 20
END
RUNG
    GEQ Xstart Xb
    GEQ Xa w
    PERSIST Xb
    SET_PWM duty 2
    LOOK_UP_TABLE v dest 1 0 93363
END
