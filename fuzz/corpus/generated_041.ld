BAUD=100000
COMPILED=-1
IO LIST
    Xa at 37
    Xb at 19
    Yq at 8
    A0 at 30
END
PROGRAM
RUNG
    LOOK_UP_TABLE w Xstart 0 0 
END
RUNG
    UART_RECV ch
    FORMATTED_STRING (none) 8 92 120 52 49 92 114 92 110
    PERSIST Ccount
END
RUNG
    MASTER_RELAY
    NEQ Rx 99999999999
    UART_SEND ch
    PIECEWISE_LINEAR Xa dest -1 
    PARALLEL
        SERIES
            MASTER_RELAY
            PARALLEL
                CTC Ccount 100
            END
            COIL Xa 0 0 1
            SET_PWM duty 2147483647
        END
        FORMATTED_STRING v 5 118 61 92 45 51
        CTD Ccount 116714
    END
END
RUNG
    COMMENT note\nline two
    MOVE Rflag 99999
END
