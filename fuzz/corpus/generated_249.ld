MICRO=Nonexistent
CYCLE=101936
PROGRAM
RUNG
    DIV dest w Xb
    PARALLEL
        MOVE Xa 1
        RES Ccount
    END
    PARALLEL
        PIECEWISE_LINEAR Yq dest 2 -32 71 -29 5
        READ_ADC A0
        LOOK_UP_TABLE v w 62 0 -1 2 153906 1638449999 100 -1
    END
    SHIFT_REGISTER reg 0
    RES Ccount
    LOOK_UP_TABLE dest w 0 0 
END
