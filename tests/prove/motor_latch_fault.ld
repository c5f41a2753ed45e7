LADDER PROJECT
MICRO=Atmel AVR ATmega162 40-PDIP
CYCLE=50000

IO LIST
    Xstart at 1
    Xstop at 2
    Xoverload at 3
    Ymotor at 4
    Ylamp at 5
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
    CONTACTS Xstop 0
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
