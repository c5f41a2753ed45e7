IO LIST
    Xa at 11
    Xb at 23
END
PROGRAM
