MICRO=Atmel AVR ATmega16 40-PDIP
CRYSTAL=-32768
PROGRAM
RUNG
    SHIFT_REGISTER reg 2
    LES 32768 Xa
    RTO Tdelay 1000000
END
RUNG
END
RUNG
    PARALLEL
        COMMENT note\nline two
        READ_ADC A0
    END
    MASTER_RELAY
    OPEN
END
RUNG
    COIL Rflag 1 0 0
    SHIFT_REGISTER reg -1
    CTC Ccount 0
    LES Rflag 99999999999
    CONTACTS start 1
END
