CRYSTAL=128621
PROGRAM
RUNG
    CTD Ccount 1
    PARALLEL
        SHIFT_REGISTER reg 0
    END
    PARALLEL
        RES Tdelay
        SET_PWM duty 82499
        READ_ADC A0
        MUL v 32768 Yq
    END
END
RUNG
    RTO Tq -5
    PARALLEL
    END
END
