MICRO=Nonexistent
CYCLE=99999
IO LIST
    Xa at 6
    Xb at 14
END
PROGRAM
