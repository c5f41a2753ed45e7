IO LIST
END
PROGRAM
RUNG
    RTO Tq -5
    PIECEWISE_LINEAR Ccount Ccount 3 -34 74 -16 46 10 -81
    UART_RECV ch
END
RUNG
    PARALLEL
        FORMATTED_STRING (none) 2 92 116
        RTO Tdelay 150000
        SERIES
            PIECEWISE_LINEAR Xstart dest 31 -47 -23 -43 95 -23 66 -15 14 -13 -59 39 -10 47 -22
            SHIFT_REGISTER reg -1
            MOVE Xb dest
        END
        SET_PWM duty 53398
    END
    DIV Rflag Ymotor 100
    PERSIST Tdelay
END
RUNG
    FORMATTED_STRING v 2 92 51
    READ_ADC A0
    PARALLEL
        PERSIST v
    END
    LOOK_UP_TABLE Xb v 1 0 45559
END
RUNG
    SET_PWM duty 148865
    SHIFT_REGISTER reg -1
    SHIFT_REGISTER reg 1
    CTD Ccount 100000
END
