MICRO=Atmel AVR ATmega16 40-PDIP
CRYSTAL=-32768
IO LIST
    Xa at 12
    Xb at 27
    Yq at 23
END
PROGRAM
RUNG
END
RUNG
    PARALLEL
        TON Tdelay 99999
        CONTACTS start 0
    END
END
RUNG
    MOVE dest Xstart
    PARALLEL
    END
    PARALLEL
        SERIES
            PARALLEL
                DIV Tdelay w -2147483648
                UART_RECV ch
                LOOK_UP_TABLE Tdelay w 62 0 40000 71078 65621 2 150000 40000
            END
        END
    END
    COMMENT note\nline two
    CTD Ccount 1
END
RUNG
END
