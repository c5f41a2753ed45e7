LADDER PROJECT
MICRO=Atmel AVR ATmega8 28-PDIP
CRYSTAL=8000000

IO LIST
    Alevel at 23
    Yfill at 14
    Yfull at 15
END

PROGRAM
RUNG
    COMMENT Level control: a tank's level (0 to 1023) on ADC0 (PC0); the fill valve on PB0 opens below 400 and closes above 600.
END
RUNG
    READ_ADC Alevel
END
RUNG
    LES Alevel 400
    COIL Yfill 0 1 0
END
RUNG
    GRT Alevel 600
    COIL Yfill 0 0 1
END
RUNG
    GEQ Alevel 1000
    COIL Yfull 0 0 0
END
