MICRO=Atmel AVR ATmega16 40-PDIP

IO LIST
    Xstart at 1
END

PROGRAM
RUNG
    PARALLEL
        CONTACTS Xstart 0
        CONTACTS Ymotor 0
    END
    CONTACTS Xstop 1
    CONTACTS Xoverload 1
    COIL Ymotor 0 0 0
END
