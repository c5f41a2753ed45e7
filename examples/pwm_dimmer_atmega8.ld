LADDER PROJECT
MICRO=Atmel AVR ATmega8 28-PDIP
CRYSTAL=8000000

IO LIST
    Xbrighter at 4
    Xdimmer at 5
    Yon at 14
END

PROGRAM
RUNG
    COMMENT A dimmer: each press of Xbrighter (PD2) adds 20 % to the PWM duty on OC2 (PB3), each press of Xdimmer (PD3) takes 20 % away.
END
RUNG
    CONTACTS Xbrighter 0
    OSR
    ADD duty duty 20
END
RUNG
    CONTACTS Xdimmer 0
    OSR
    SUB duty duty 20
END
RUNG
    GRT duty 100
    MOVE duty 100
END
RUNG
    LES duty 0
    MOVE duty 0
END
RUNG
    SET_PWM duty 500
END
RUNG
    GRT duty 0
    COIL Yon 0 0 0
END
