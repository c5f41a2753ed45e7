CYCLE=72927
BAUD=100
IO LIST
    Xa at 36
END
PROGRAM
RUNG
    PIECEWISE_LINEAR Tdelay Ymotor 32 
    PARALLEL
        SERIES
            COIL Rflag 1 0 1
            PERSIST nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
            PARALLEL
                MUL w Ymotor Xb
                UART_RECV ch
            END
        END
        COIL Rflag 1 1 0
    END
    COIL Yq 1 1 1
    PARALLEL
    END
    COMMENT note\nline two
    PARALLEL
        SERIES
            RES Ccount
        END
        DIV Rx Ymotor 75168
        UART_RECV ch
    END
END
RUNG
    SUB dest nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn 'A'
    CTD Ccount 100
    READ_ADC A0
    PARALLEL
        READ_ADC A0
    END
    SHORT
    PERSIST w
END
