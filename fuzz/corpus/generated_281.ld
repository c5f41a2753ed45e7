CYCLE=5
BAUD=32767
IO LIST
    Xa at 23
    Xb at 31
    Yq at 14
    A0 at 26
END
PROGRAM
RUNG
    PERSIST Xstart
END
