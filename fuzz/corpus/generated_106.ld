CYCLE=1
COMPILED=0
IO LIST
    Xa at 25
    Xb at 24
    Yq at 27
    A0 at 18
END
PROGRAM
