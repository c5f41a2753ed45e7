MICRO=Atmel AVR ATmega16 40-PDIP
CYCLE=100000
IO LIST
END
PROGRAM
RUNG
    PARALLEL
        COMMENT note\nline two
        COMMENT note\nline two
    END
    COMMENT note\nline two
    READ_ADC A0
    SET_PWM duty 1
    PARALLEL
    END
    MOVE Yq Rx
END
RUNG
    FORMATTED_STRING (none) 2 97 92
    PERSIST Yq
    SET_PWM duty 99999999999
END
