BAUD=0
PROGRAM
RUNG
    MOVE w -1
    READ_ADC A0
    SUB Yq 'A' w
    FORMATTED_STRING v 5 118 61 92 45 51
    PARALLEL
    END
END
RUNG
    LOOK_UP_TABLE Ymotor Rflag 0 0 
    PERSIST v
    UART_RECV ch
    COIL Yq 1 0 1
    FORMATTED_STRING v 5 118 61 92 45 51
    PIECEWISE_LINEAR dest v 0 
END
RUNG
    DIV dest Rflag dest
    PERSIST Xa
    MASTER_RELAY
    SHIFT_REGISTER reg 1
    COMMENT note\nline two
END
RUNG
    COMMENT note\nline two
    PARALLEL
    END
    EQU 2 -1
    READ_ADC A0
    PARALLEL
        SERIES
            READ_ADC A0
            PARALLEL
                CONTACTS Xa 1
                SET_PWM duty 32767
                COIL Rflag 0 1 1
                PIECEWISE_LINEAR Ccount Ymotor 31 -43 -86 -29 -1 -9 77 2 60 5 94 17 61 39 -70
            END
            PARALLEL
            END
            READ_ADC A0
        END
        COMMENT note\nline two
        COIL Xa 1 0 0
    END
END
