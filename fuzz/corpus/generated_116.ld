CRYSTAL=0
BAUD=126707
IO LIST
    Xa at 11
    Xb at 24
END
PROGRAM
RUNG
    RES Tdelay
    MOVE Xb 2147483647
    PARALLEL
        FORMATTED_STRING v 2 92 51
        CTC Ccount 0
        SERIES
            TON Tdelay -5
            PARALLEL
                OSF
                RTO Tq 150000
            END
        END
        READ_ADC A0
    END
    SHIFT_REGISTER reg 1
END
RUNG
END
RUNG
    PARALLEL
        FORMATTED_STRING (none) 2 97 92
    END
    COMMENT note\nline two
END
RUNG
    PERSIST Rx
    PARALLEL
        FORMATTED_STRING (none) 8 92 120 52 49 92 114 92 110
        NEQ $bad nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
    END
    OPEN
END
