CYCLE=78214
IO LIST
    Xa at 21
    Xb at 6
END
PROGRAM
RUNG
    SET_PWM duty 100511
    EQU 65359 Xa
    PARALLEL
        LEQ dest w
    END
END
RUNG
    MASTER_RELAY
    READ_ADC A0
    PARALLEL
    END
    SET_PWM duty 113294
END
