CRYSTAL=1
IO LIST
    Xa at 11
    Xb at 12
    Yq at 16
    A0 at 40
END
PROGRAM
RUNG
    RES Tdelay
END
