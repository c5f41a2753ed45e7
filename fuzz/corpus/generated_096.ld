CYCLE=100
COMPILED=765
IO LIST
    Xa at 35
    Xb at 32
END
PROGRAM
RUNG
    PARALLEL
        READ_ADC A0
        CONTACTS Xa 0
        UART_RECV ch
        DIV Yq w v
    END
    PARALLEL
    END
    CTC Ccount 5
    CONTACTS Xb 1
    PARALLEL
        DIV Tdelay 110321 99999999999
        SERIES
            CONTACTS Xb 1
            SHIFT_REGISTER reg 1
            PARALLEL
                EQU 2 Rflag
                SHIFT_REGISTER reg -1
            END
        END
        ADD Tdelay dest 1
        SHIFT_REGISTER reg 40000
    END
END
RUNG
    COIL Xa 1 1 1
    SHIFT_REGISTER reg 5
    SUB Xb -2147483648 Rx
    PARALLEL
        COIL Xa 0 1 1
        SHIFT_REGISTER reg 0
        FORMATTED_STRING (none) 8 92 120 52 49 92 114 92 110
    END
    COIL Rflag 1 0 0
END
