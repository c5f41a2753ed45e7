MICRO=Atmel AVR ATmega16 40-PDIP
PROGRAM
RUNG
    PARALLEL
    END
END
RUNG
    RES Tdelay
    PARALLEL
    END
    MOVE Tdelay Tdelay
    CTC Ccount 32768
    COMMENT note\nline two
END
RUNG
    CTC Ccount 1
    TOF Tdelay -5
    SHIFT_REGISTER reg 40000
    PARALLEL
        FORMATTED_STRING (none) 8 92 120 52 49 92 114 92 110
    END
    COIL Xa 1 0 1
END
RUNG
    PARALLEL
    END
    PERSIST w
    RES Ccount
END
