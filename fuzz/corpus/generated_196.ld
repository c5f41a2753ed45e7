MICRO=Nonexistent
PROGRAM
RUNG
    PERSIST dest
END
RUNG
END
RUNG
    MOVE Yq Yq
    RES Ccount
    MOVE Ymotor Xa
    SUB Yq Xstart dest
    READ_ADC A0
    MOVE Yq Ccount
END
RUNG
    PARALLEL
        OSR
        MOVE Yq w
    END
    RES Tdelay
    CTD Ccount 100
END
