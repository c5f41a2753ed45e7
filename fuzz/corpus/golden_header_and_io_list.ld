LADDER PROJECT
MICRO=Atmel AVR ATmega16 40-PDIP
CYCLE=10000
CRYSTAL=4000000
BAUD=2400
COMPILED=other.c

IO LIST
    Xstart at 2
Ymotor at 3
    not an assignment
END
PROGRAM
RUNG
    CONTACTS Xstart 0
    PARALLEL
        COIL Ymotor 0 0 0
        SERIES
            CONTACTS Rlatch 1
            COIL Rlatch 0 1 0
        END
    END
END
RUNG
    COMMENT motor control
END
