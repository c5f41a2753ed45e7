LADDER PROJECT
MICRO=Atmel AVR ATmega8 28-PDIP
CRYSTAL=8000000

IO LIST
    Xrun at 4
    Ymotor at 14
    Ylamp at 15
END

PROGRAM
RUNG
    COMMENT The RTU test's station: count counts the scans; Ymotor follows Xrun; Ylamp lights while the motor is off.
END
RUNG
    ADD count count 1
END
RUNG
    CONTACTS Xrun 0
    COIL Ymotor 0 0 0
END
RUNG
    CONTACTS Ymotor 1
    COIL Ylamp 0 0 0
END
