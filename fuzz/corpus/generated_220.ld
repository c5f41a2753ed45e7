CRYSTAL=59607
COMPILED=100
PROGRAM
RUNG
    CONTACTS Xb 1
    PERSIST dest
    SHIFT_REGISTER reg 1
    SHIFT_REGISTER reg 0
END
RUNG
    PIECEWISE_LINEAR Rflag Xstart 0 
    COIL Yq 0 1 1
    TOF Tdelay 99999
    COMMENT note\nline two
    CONTACTS Xb 1
END
RUNG
    TON Tdelay 150000
    COIL Yq 1 1 0
END
RUNG
    COIL Yq 0 1 1
    PERSIST dest
    READ_ADC A0
    PARALLEL
        MOVE dest nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
        COMMENT note\nline two
        DIV Xstart Ccount 153313
    END
    PARALLEL
    END
    MOVE dest 'A'
END
