MICRO=Atmel AVR ATmega16 40-PDIP
CYCLE=32767
PROGRAM
RUNG
    MOVE nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn 1
    PARALLEL
        SET_PWM duty 0
        READ_ADC A0
    END
    LES v 32768
END
RUNG
    PIECEWISE_LINEAR w Xa 31 -50 95 -49 63 -21 -16 -13 -70 20 -21 22 -43 30 56
    SHIFT_REGISTER reg -1
    PIECEWISE_LINEAR v v 1 -44 80
    LOOK_UP_TABLE w Yq 61 0 -1 100 40000 -1 32768
END
