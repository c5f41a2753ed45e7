COMPILED=100000
PROGRAM
RUNG
    SUB Xa 32767 v
    SET_PWM duty 1638450000
    COIL Xa 0 0 1
    PARALLEL
        SHIFT_REGISTER reg -1
        LOOK_UP_TABLE Rx v 0 0 
    END
    PARALLEL
        MASTER_RELAY
        DIV Rx v 40000
        RES Ccount
    END
END
RUNG
    COIL Rflag 0 0 1
    RTO Tq 1000000
END
RUNG
    PERSIST Rflag
    LOOK_UP_TABLE Yq v 3 0 76353 60635 1638450000
    MOVE Yq v
    PARALLEL
        PERSIST Tdelay
        OPEN
        RES Tdelay
        SERIES
        END
    END
END
RUNG
    CONTACTS start 0
    UART_SEND ch
    RTO Tdelay -5
    LOOK_UP_TABLE w Ymotor 0 0 
END
