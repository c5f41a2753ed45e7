MICRO=Nonexistent
CRYSTAL=0
PROGRAM
RUNG
    LOOK_UP_TABLE Ymotor A0 61 0 158037 2147483647 -32768 44257 177552
END
RUNG
    PARALLEL
        SERIES
            NEQ Xstart Ymotor
            SET_PWM duty 0
            LES v 4771
        END
    END
    SET_PWM duty 2
    SHIFT_REGISTER reg 1
    COIL Ymotor 0 0 0
END
