MICRO=Nonexistent
CYCLE=138315
BAUD=0
COMPILED=-32768
IO LIST
    Xa at 27
    Xb at 0
    Yq at 15
    A0 at 39
END
PROGRAM
RUNG
    PARALLEL
        SERIES
            READ_ADC A0
            COIL Yq 0 0 1
        END
        LOOK_UP_TABLE Tdelay Tdelay 3 0 150000 154565 166736
        RES Ccount
        PIECEWISE_LINEAR dest Xa -1 
    END
    COIL Yq 1 0 0
    RES Ccount
    UART_RECV ch
END
RUNG
    TOF Tdelay 150000
    PARALLEL
        MASTER_RELAY
        SERIES
            PERSIST dest
        END
        FORMATTED_STRING v 2 92 51
    END
END
RUNG
    PERSIST Xa
    PARALLEL
        SERIES
            PARALLEL
                COMMENT note\nline two
                COIL Ymotor 1 1 0
                COIL Xa 1 1 0
                SHIFT_REGISTER reg 40000
            END
            PERSIST v
        END
        SET_PWM duty -32768
        LEQ Xb 'A'
    END
    PARALLEL
        CTD Ccount -2147483648
    END
    PARALLEL
        FORMATTED_STRING (none) 2 72 105
        SERIES
        END
        COIL Rflag 1 0 0
        UART_SEND ch
    END
END
RUNG
    SHIFT_REGISTER reg 0
    COIL Xa 0 0 1
END
