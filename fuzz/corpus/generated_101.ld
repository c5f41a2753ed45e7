MICRO=Atmel AVR ATmega8 28-PDIP
IO LIST
    Xa at 12
    Xb at 5
    Yq at 37
    A0 at 13
END
PROGRAM
RUNG
    PARALLEL
        SERIES
        END
        CONTACTS Xb 0
        SERIES
            PARALLEL
                TOF Tq 1000000
            END
            TOF Tq 150000
            SUB Ymotor v Xstart
            TON Tdelay 150000
        END
        ADD w Xstart dest
    END
    CONTACTS Rflag 1
    CONTACTS start 1
    PARALLEL
        UART_SEND ch
        RES Ccount
        SET_PWM duty 5325
    END
    COMMENT note\nline two
    READ_ADC A0
END
RUNG
    PARALLEL
        SERIES
            COIL Xa 1 1 0
            OSR
            SET_PWM duty 114162
            LOOK_UP_TABLE Ymotor Ccount 0 0 
        END
        SHIFT_REGISTER reg 5
    END
END
RUNG
    PARALLEL
    END
    PARALLEL
        EQU Yq Rx
    END
    SHIFT_REGISTER reg 1
    NEQ 100000 188931
    COMMENT note\nline two
END
RUNG
    PARALLEL
        FORMATTED_STRING (none) 2 72 105
    END
END
