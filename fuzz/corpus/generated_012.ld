CRYSTAL=1638449999
PROGRAM
RUNG
    LOOK_UP_TABLE Yq Xb 3 0 150000 -2147483648 1638449999
    DIV Xstart w Rx
    PARALLEL
    END
    LOOK_UP_TABLE Xb w 3 0 -32768 150000 85167
END
RUNG
    SUB Yq 47278 'A'
    COMMENT note\nline two
    PARALLEL
        SERIES
            UART_SEND ch
            PARALLEL
                TON Tdelay 99999
                CTC Ccount 106127
                CONTACTS start 1
            END
        END
        COMMENT note\nline two
        RES Tdelay
        COMMENT note\nline two
    END
    UART_RECV ch
    FORMATTED_STRING v 2 92 51
END
RUNG
    LOOK_UP_TABLE Yq Ccount 62 0 148056 99999 1638449999 -32768 34854 1
    LOOK_UP_TABLE Xb Ccount 61 0 2 -2147483648 130008 -32768 0
    UART_RECV ch
    FORMATTED_STRING (none) 2 72 105
END
RUNG
    PARALLEL
        SERIES
            PARALLEL
                UART_SEND ch
            END
        END
    END
    SHIFT_REGISTER reg 0
    PARALLEL
    END
    PARALLEL
        GRT v 2147483647
    END
END
