LADDER PROJECT
MICRO=Atmel AVR ATmega16 40-PDIP
CRYSTAL=16000000
CYCLE=50000

IO LIST
    Xstart at 14
    Xstop at 15
    Xoverload at 16
    Ymotor at 22
    Ylamp at 23
END

PROGRAM
RUNG
    COMMENT Start/stop latch: Xstart starts the motor, Xstop or the overload stops it.
END
RUNG
    PARALLEL
        CONTACTS Xstart 0
        CONTACTS Ymotor 0
    END
    CONTACTS Xstop 1
    CONTACTS Xoverload 1
    COIL Ymotor 0 0 0
END
RUNG
    PARALLEL
        CONTACTS Ymotor 0
        CONTACTS Xoverload 0
    END
    COIL Ylamp 0 0 0
END
