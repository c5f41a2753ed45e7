MICRO=Atmel AVR ATmega16 40-PDIP
CYCLE=-2147483648
BAUD=-1
PROGRAM
RUNG
    RES Tdelay
END
RUNG
    PARALLEL
        SERIES
            SET_PWM duty 32767
        END
        SERIES
            PARALLEL
                COMMENT note\nline two
                MOVE Xb dest
                FORMATTED_STRING (none) 2 72 105
                DIV v Xa 149087
            END
            PIECEWISE_LINEAR Ccount Xb 3 -42 62 -37 -14 -29 6
        END
    END
    RTO Tdelay -5
    PARALLEL
    END
    TOF Tdelay 1000000
END
RUNG
    COIL Xa 0 0 0
    OPEN
END
