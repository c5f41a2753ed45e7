CYCLE=195684
IO LIST
    Xa at 14
    Xb at 25
    Yq at 8
END
PROGRAM
RUNG
    PARALLEL
        MOVE Rx Tdelay
    END
    PIECEWISE_LINEAR Ymotor Xstart 3 -48 64 -47 -13 -27 -4
    PERSIST v
    CTU Ccount 65977
    DIV A0 Xa $bad
END
RUNG
END
RUNG
    CTC Ccount 107335
END
