MICRO=Atmel AVR ATmega16 40-PDIP
COMPILED=73630
IO LIST
END
PROGRAM
RUNG
    LOOK_UP_TABLE Tdelay Tdelay 62 0 100000 -2147483648 114346 0 20491 32767
    SHORT
END
RUNG
    PARALLEL
    END
    SUB v 2147483647 99999
    CONTACTS Xa 1
END
RUNG
    PARALLEL
        SERIES
        END
        COMMENT note\nline two
        PERSIST v
    END
    CTC Ccount 106577
    SET_PWM duty -1
    PARALLEL
        SHIFT_REGISTER reg 0
        SHORT
        SERIES
            RTO Tq 1000000
            SHIFT_REGISTER reg 0
            PARALLEL
                PIECEWISE_LINEAR Xa nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn 1 -18 61
                DIV Xstart Xb Tdelay
            END
        END
    END
    SET_PWM duty -1
    PIECEWISE_LINEAR Rflag w 0 
END
RUNG
END
