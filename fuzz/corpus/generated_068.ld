CYCLE=100000
IO LIST
    Xa at 17
    Xb at 2
    Yq at 5
    A0 at 7
END
PROGRAM
RUNG
END
RUNG
    ADD Ccount 171943 Xa
    LOOK_UP_TABLE Xa Ymotor 0 0 
    CONTACTS Xa 0
    TON Tdelay 99999
END
RUNG
    MOVE Ymotor Xstart
    PARALLEL
        RES Tdelay
    END
    PARALLEL
        PIECEWISE_LINEAR Ymotor Ymotor 1 -37 -42
        SHORT
        PERSIST Yq
        COMMENT note\nline two
    END
    PARALLEL
        PERSIST Xb
    END
    PARALLEL
        UART_RECV ch
        CTC Ccount 5
        UART_SEND ch
        PERSIST Xb
    END
    TON Tdelay 99999
END
