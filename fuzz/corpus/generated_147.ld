BAUD=99999999999
IO LIST
    Xa at 29
END
PROGRAM
RUNG
    MOVE Rflag 2
    PARALLEL
        PIECEWISE_LINEAR Tdelay Rx 3 -44 -39 -39 -86 -37 61
        SERIES
            LOOK_UP_TABLE Xa v 1 0 1
        END
        ADD Rflag v w
        COIL Ymotor 1 0 1
    END
    CTU Ccount 99999
    COIL Rflag 1 0 1
    PARALLEL
        SERIES
            MOVE Xstart dest
        END
        GEQ 147396 Xstart
        PERSIST Xb
    END
END
