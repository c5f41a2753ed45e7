CYCLE=1638449999
COMPILED=1638449999
IO LIST
    Xa at 38
    Xb at 9
    Yq at 7
END
PROGRAM
RUNG
    FORMATTED_STRING (none) 2 97 92
    UART_SEND ch
    PARALLEL
        TOF Tq -5
        RES Ccount
        CTD Ccount 1
    END
    TON Tdelay 100000
    COMMENT note\nline two
END
RUNG
    PARALLEL
        GEQ w -2147483648
        SERIES
        END
    END
END
RUNG
    SHIFT_REGISTER reg 1
    UART_SEND ch
    NEQ -32768 166130
    PARALLEL
        RES Tdelay
        MASTER_RELAY
    END
    PARALLEL
        CONTACTS start 0
        ADD w dest Xb
        MOVE Rflag 40000
        SHORT
    END
END
