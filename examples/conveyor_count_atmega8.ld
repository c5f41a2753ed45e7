LADDER PROJECT
MICRO=Atmel AVR ATmega8 28-PDIP
CRYSTAL=8000000
CYCLE=50000

IO LIST
    Xbox at 2
    Xrun at 3
    Ymotor at 14
    Ylamp at 15
END

PROGRAM
RUNG
    COMMENT Conveyor batch counter: the photo-eye Xbox counts boxes; after 10 boxes the belt stops for 5 s.
END
RUNG
    CONTACTS Xbox 0
    CTU Cboxes 10
    COIL Rbatch 0 0 0
    COIL Ylamp 0 0 0
END
RUNG
    CONTACTS Rbatch 0
    TON Tpause 5000000
    RES Cboxes
END
RUNG
    CONTACTS Xrun 0
    CONTACTS Rbatch 1
    COIL Ymotor 0 0 0
END
