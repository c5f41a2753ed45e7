MICRO=Atmel AVR ATmega16 40-PDIP
BAUD=-2147483648
PROGRAM
RUNG
    PARALLEL
        SHIFT_REGISTER reg 5
        SHORT
        MOVE Ymotor Tdelay
        SERIES
            OSF
            COMMENT note\nline two
        END
    END
END
RUNG
END
RUNG
    LEQ 'A' w
    LOOK_UP_TABLE Rflag v 3 0 150000 100 2147483647
    OPEN
END
RUNG
    PERSIST Yq
    RES Ccount
    OSF
END
