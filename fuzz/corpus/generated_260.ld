MICRO=Atmel AVR ATmega16 40-PDIP
BAUD=32124
PROGRAM
RUNG
    PARALLEL
        PIECEWISE_LINEAR v v 1 -47 -14
        SERIES
            LOOK_UP_TABLE Ccount Xstart 0 0 
            RTO Tdelay 150000
            COMMENT note\nline two
        END
        PERSIST Yq
    END
    PERSIST Rx
    PARALLEL
    END
    RES Tdelay
    PERSIST Yq
    PARALLEL
        OSF
        CTU Ccount 147733
        SERIES
            PARALLEL
                COIL Xa 1 1 1
                CONTACTS Xa 1
                READ_ADC A0
            END
        END
    END
END
RUNG
    SHIFT_REGISTER reg 40000
    CONTACTS Rflag 0
    LES Rflag 40000
    PARALLEL
        SET_PWM duty -2147483648
        SERIES
            RTO Tq 1000000
            RES Tdelay
            CTC Ccount 1638450000
        END
        OSR
        PIECEWISE_LINEAR Xa Ymotor 31 -47 73 -42 -10 -36 -56 -33 -32 -31 -21 -25 20 -21 -78
    END
    RES Ccount
    CTD Ccount 1638450000
END
RUNG
    CTC Ccount 188181
    UART_RECV ch
    GRT Xb Xa
    LES 'A' Ymotor
    SHIFT_REGISTER reg 0
END
RUNG
    PARALLEL
        SERIES
            PARALLEL
                PIECEWISE_LINEAR dest Xb -1 
                OSR
            END
            NEQ Rflag Xstart
            MOVE Xb 1638450000
        END
        SERIES
        END
        CTD Ccount -2147483648
    END
    PARALLEL
        PIECEWISE_LINEAR Ymotor Ccount 31 -30 -8 -25 -18 -13 -51 -2 31 28 70 36 -32 41 15
        PERSIST Tdelay
    END
    SHIFT_REGISTER reg -1
END
