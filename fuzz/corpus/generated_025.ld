MICRO=Nonexistent
IO LIST
    Xa at 18
    Xb at 28
END
PROGRAM
