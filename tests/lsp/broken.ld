LADDER PROJECT
MICRO=Atmel AVR ATmega16 40-PDIP
CRYSTAL=16000000

IO LIST
    Xstart at 14
    Ymotor at 22
END

PROGRAM
RUNG
    CONTACTS Xstart 0
    COIIL Ymotor 0 0 0
END
RUNG
    CONTACTS Ymotor 0
    TON Tslow 20000
    COIL Ylamp 0 0 2
END
RUNG
    PARALLEL
        CONTACTS Xstart 0
        CONTACTS Rlatch 0
    END
    COIL Rlatch 0 0 0
