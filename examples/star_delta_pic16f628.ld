LADDER PROJECT
MICRO=Microchip PIC16F628 18-PDIP or 18-SOIC
CRYSTAL=4000000

IO LIST
    Xstart at 6
    Xstop at 7
    Ymain at 10
    Ystar at 11
    Ydelta at 12
    Ymany at 13
END

PROGRAM
RUNG
    COMMENT Star-delta starter on a PIC16F628 (no ADC): start on RB0, stop on RB1; the main contactor on RB4, star on RB5 for 2 s, then delta on RB6 after a 0.2 s pause; RB7 lights after 1000 starts.
END
RUNG
    PARALLEL
        CONTACTS Xstart 0
        CONTACTS Ymain 0
    END
    CONTACTS Xstop 1
    COIL Ymain 0 0 0
END
RUNG
    CONTACTS Ymain 0
    TON Tstar 2000000
    COIL Rswitch 0 0 0
END
RUNG
    CONTACTS Ymain 0
    CONTACTS Rswitch 1
    COIL Ystar 0 0 0
END
RUNG
    CONTACTS Rswitch 0
    TON Tpause 200000
    COIL Ydelta 0 0 0
END
RUNG
    CONTACTS Ymain 0
    OSR
    CTU Cstarts 1000
    COIL Ymany 0 0 0
END
