MICRO=Atmel AVR ATmega16 40-PDIP
CRYSTAL=42715
PROGRAM
RUNG
    COMMENT note\nline two
    READ_ADC A0
    CONTACTS Xb 1
    PARALLEL
        MUL dest 175441 v
        MOVE Xstart Xstart
    END
    PARALLEL
        PERSIST w
        MASTER_RELAY
        CTC Ccount 150000
    END
END
