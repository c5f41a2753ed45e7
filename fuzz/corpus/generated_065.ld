MICRO=Nonexistent
BAUD=-32768
PROGRAM
RUNG
    RES Ccount
    PARALLEL
        LOOK_UP_TABLE v Ymotor 0 0 
        COIL Ymotor 1 0 0
        UART_RECV ch
        SERIES
        END
    END
    CTC Ccount 68911
    PIECEWISE_LINEAR Ymotor Rx 31 -50 48 -48 -58 -37 31 -21 65 -13 -31 21 -3 32 39
    PARALLEL
    END
    SHIFT_REGISTER reg -1
END
RUNG
    MOVE Yq Ccount
    EQU w Tdelay
END
RUNG
    CTU Ccount 100
    READ_ADC A0
    PARALLEL
        SERIES
            CTD Ccount 150000
            READ_ADC A0
            READ_ADC A0
        END
        SET_PWM duty 0
    END
END
RUNG
    COIL Yq 1 1 1
END
