IO LIST
    Xa at 30
    Xb at 34
END
PROGRAM
RUNG
    UART_RECV ch
    COMMENT note\nline two
    PARALLEL
    END
END
RUNG
    SET_PWM duty 1638449999
    MOVE Ccount -2147483648
    PERSIST Xa
    COMMENT note\nline two
END
RUNG
    SHIFT_REGISTER reg 40000
    PARALLEL
        OPEN
        SERIES
        END
        GEQ Ymotor 5
        PERSIST Xstart
    END
    MOVE dest Yq
    COIL Ymotor 1 1 0
    PERSIST w
    LEQ Rx 2
END
RUNG
    CONTACTS start 1
    TON Tdelay 1000000
END
