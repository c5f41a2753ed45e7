CRYSTAL=-32768
BAUD=32767
PROGRAM
RUNG
    SET_PWM duty 99999
    MOVE Xstart -32768
    LOOK_UP_TABLE v Yq 3 0 2 2147483647 1638450000
    RES Tdelay
END
RUNG
    UART_SEND ch
    PERSIST Rflag
    PARALLEL
        SERIES
            OPEN
            PARALLEL
            END
            CTC Ccount -1
        END
        LOOK_UP_TABLE Xstart dest 3 0 65544 99999 99999999999
    END
    SHIFT_REGISTER reg 5
    COIL Xa 0 0 0
END
