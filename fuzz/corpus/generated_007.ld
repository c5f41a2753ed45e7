MICRO=Atmel AVR ATmega16 40-PDIP
CRYSTAL=88036
IO LIST
    Xa at 19
    Xb at 4
    Yq at 33
    A0 at 27
END
PROGRAM
RUNG
    LOOK_UP_TABLE Xa Xa -1 0 
    COMMENT note\nline two
    CTC Ccount 0
    MOVE v Yq
    RES Ccount
END
RUNG
    SET_PWM duty 3997
    PIECEWISE_LINEAR Rx Ccount 2 -20 32 -19 62
    UART_RECV ch
    MUL Xstart 99999999999 'A'
    PARALLEL
        MOVE w 2147483647
        SERIES
            RES Ccount
            CONTACTS start 1
            TOF Tq -5
        END
    END
    SUB Tdelay Ymotor Xa
END
RUNG
    SHIFT_REGISTER reg -1
    COIL Yq 1 0 0
    SHIFT_REGISTER reg 1
    PARALLEL
        COMMENT note\nline two
        PIECEWISE_LINEAR v v 31 -35 64 -20 68 -4 -8 3 -99 4 -85 6 -13 14 20
        READ_ADC A0
        RES Ccount
    END
END
