IO LIST
    Xa at 2
    Xb at 8
END
PROGRAM
