MICRO=Nonexistent
CYCLE=71379
IO LIST
    Xa at 10
    Xb at 27
    Yq at 13
    A0 at 29
END
PROGRAM
RUNG
    MOVE Rx nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
    SHIFT_REGISTER reg 2
END
RUNG
    CONTACTS Xa 0
    RTO Tdelay 150000
END
RUNG
    PARALLEL
        LOOK_UP_TABLE Ccount Xstart 61 0 192478 11616 -32768 0 100
        UART_SEND ch
    END
    UART_RECV ch
    CONTACTS start 1
END
RUNG
    LES Ccount w
    PARALLEL
    END
    RES Ccount
    COMMENT note\nline two
    RTO Tdelay 99999
    SET_PWM duty 70965
END
