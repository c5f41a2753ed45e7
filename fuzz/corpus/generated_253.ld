PROGRAM
RUNG
    PARALLEL
        MOVE Ymotor 103984
        OPEN
    END
    SHIFT_REGISTER reg 2
    MOVE Xa dest
END
