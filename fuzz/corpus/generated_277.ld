MICRO=Nonexistent
CRYSTAL=82114
IO LIST
END
PROGRAM
RUNG
    GEQ 'A' Tdelay
    CTC Ccount 1638450000
    PARALLEL
        UART_RECV ch
        CTC Ccount 0
    END
END
RUNG
    SHIFT_REGISTER reg 0
    FORMATTED_STRING (none) 2 97 92
    PARALLEL
        CTC Ccount 1
    END
    COMMENT note\nline two
    MOVE Ymotor 90106
END
RUNG
    TOF Tq 100000
    MASTER_RELAY
    UART_SEND ch
    PARALLEL
        COMMENT note\nline two
    END
    FORMATTED_STRING (none) 8 92 120 52 49 92 114 92 110
END
RUNG
    SHORT
    PARALLEL
        SERIES
            READ_ADC A0
        END
    END
    COIL Yq 1 0 1
    CONTACTS Xb 0
    PARALLEL
        EQU 150000 Rflag
        SHIFT_REGISTER reg 2
        SHIFT_REGISTER reg 2
    END
    CTU Ccount 100
END
