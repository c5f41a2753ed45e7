MICRO=Nonexistent
CRYSTAL=180242
BAUD=2147483647
PROGRAM
RUNG
    UART_RECV ch
    UART_RECV ch
END
RUNG
    EQU 32767 -1
    PIECEWISE_LINEAR v Xstart 0 
    PARALLEL
        FORMATTED_STRING (none) 2 72 105
        FORMATTED_STRING (none) 8 92 120 52 49 92 114 92 110
    END
    RES Ccount
    SHORT
END
RUNG
    RES Tdelay
    CONTACTS Rflag 0
    CONTACTS Xb 1
    GEQ 'A' Rx
    PARALLEL
        PIECEWISE_LINEAR Tdelay Xstart 31 -30 18 -16 24 -15 26 -14 -90 7 -81 24 -4 34 65
        SET_PWM duty -1
        NEQ v Xb
        SERIES
            PARALLEL
            END
            SET_PWM duty 30269
            PARALLEL
                UART_SEND ch
                COMMENT note\nline two
                SHIFT_REGISTER reg 0
                LOOK_UP_TABLE nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn w -1 0 
            END
        END
    END
    PARALLEL
        CONTACTS Rflag 0
    END
END
RUNG
    PARALLEL
        CONTACTS Yq 1
    END
END
