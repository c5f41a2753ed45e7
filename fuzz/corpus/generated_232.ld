MICRO=Nonexistent
COMPILED=-1
IO LIST
    Xa at 31
    Xb at 5
    Yq at 0
END
PROGRAM
RUNG
    COIL Xa 0 1 0
    CONTACTS Rflag 0
    PARALLEL
        CTU Ccount 99999999999
        SERIES
            PIECEWISE_LINEAR nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn Xb 32 
            UART_RECV ch
        END
        COMMENT note\nline two
        CTU Ccount -1
    END
    PIECEWISE_LINEAR Ccount Yq 31 -37 -74 -26 -6 -20 -82 6 -99 16 53 19 -26 23 20
    COIL Rflag 0 0 1
    PERSIST Yq
END
RUNG
    GEQ w Yq
    CONTACTS Xa 0
    PARALLEL
        OSR
    END
END
RUNG
    RES Ccount
    PARALLEL
        MUL Tdelay 18731 101313
        CONTACTS Xa 1
    END
    MOVE Yq w
    PERSIST Tdelay
    SHIFT_REGISTER reg 2
END
RUNG
    MUL Xb 100 v
    MOVE Xa Tdelay
    PERSIST Yq
END
