MICRO=Nonexistent
IO LIST
    Xa at 3
    Xb at 17
    Yq at 38
    A0 at 26
END
PROGRAM
RUNG
    PERSIST Xstart
    COIL Yq 1 1 0
END
RUNG
    PARALLEL
        OPEN
        COIL Ymotor 1 1 0
    END
    MOVE v 'A'
    MUL Ccount Xstart 1638450000
    UART_RECV ch
    SET_PWM duty 32767
END
RUNG
    RES Ccount
    RES Ccount
    PARALLEL
        FORMATTED_STRING (none) 2 97 92
        COMMENT note\nline two
    END
END
RUNG
END
