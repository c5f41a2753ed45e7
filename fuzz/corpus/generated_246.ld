CYCLE=99999999999
BAUD=100000
PROGRAM
RUNG
    MOVE w 100000
    COIL Rflag 0 0 0
    MUL Tdelay Xb Xstart
END
RUNG
    OSF
    RES Ccount
    CTU Ccount 5
    PARALLEL
        SERIES
        END
        CTD Ccount 100
    END
END
