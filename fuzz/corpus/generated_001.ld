COMPILED=-1
IO LIST
    Xa at 4
    Xb at 27
END
PROGRAM
