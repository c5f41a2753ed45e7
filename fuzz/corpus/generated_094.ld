CYCLE=1
BAUD=9459
IO LIST
    Xa at 29
    Xb at 16
    Yq at 22
END
PROGRAM
