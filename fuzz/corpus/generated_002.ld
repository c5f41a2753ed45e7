CRYSTAL=-32768
BAUD=32767
PROGRAM
RUNG
    UART_RECV ch
    EQU dest dest
    PARALLEL
    END
    PARALLEL
        SERIES
        END
        SERIES
            COMMENT note\nline two
            PARALLEL
                PERSIST v
                SHIFT_REGISTER reg 0
                RES Ccount
                GEQ Tdelay Ymotor
            END
            OSR
            GEQ 5 Rx
        END
        PERSIST Rflag
    END
    SHORT
END
RUNG
    CTD Ccount 1638449999
    RES Ccount
END
RUNG
    SET_PWM duty 2147483647
    READ_ADC A0
    FORMATTED_STRING (none) 2 97 92
    LEQ 99999999999 32768
    LOOK_UP_TABLE w A0 3 0 99999 0 1
    COMMENT note\nline two
END
RUNG
    CONTACTS Yq 0
    COMMENT note\nline two
    SHIFT_REGISTER reg -1
    SHORT
    MASTER_RELAY
    RES Tdelay
END
