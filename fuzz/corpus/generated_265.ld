MICRO=Atmel AVR ATmega16 40-PDIP
PROGRAM
RUNG
    SUB Xstart Xstart Tdelay
    LOOK_UP_TABLE Xb Xstart 62 0 69692 5 -1 -32768 2 -1
END
RUNG
    CONTACTS Xb 0
    PARALLEL
    END
    CTD Ccount 0
    SET_PWM duty 154169
    PARALLEL
        SERIES
        END
        SET_PWM duty 100
        READ_ADC A0
        CTC Ccount -32768
    END
    COMMENT note\nline two
END
RUNG
END
