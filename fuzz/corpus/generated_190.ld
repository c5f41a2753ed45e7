CYCLE=126681
COMPILED=1
IO LIST
    Xa at 15
    Xb at 35
    Yq at 27
    A0 at 28
END
PROGRAM
RUNG
    RES Tdelay
    MOVE v 141380
    SET_PWM duty 100
END
