MICRO=Nonexistent
CRYSTAL=0
COMPILED=134134
PROGRAM
RUNG
    RES Ccount
END
RUNG
    FORMATTED_STRING v 2 92 51
    MOVE Ccount Ccount
    TON Tdelay 1000000
END
RUNG
    NEQ Ymotor 'A'
    PARALLEL
        RES Tdelay
        SERIES
            RES Tdelay
            MOVE v Xstart
        END
        LOOK_UP_TABLE Rx Tdelay 61 0 177303 5 66995 99999 5
        PERSIST v
    END
    LEQ Yq Ccount
    PARALLEL
    END
    MOVE Ymotor 40000
END
RUNG
    LOOK_UP_TABLE dest Ccount 62 0 150000 1 81214 32767 102651 127931
    LOOK_UP_TABLE Ccount dest 3 0 150000 32767 63155
END
