COMPILED=1
IO LIST
END
PROGRAM
RUNG
    TON Tdelay 99999
    COIL Ymotor 1 1 0
    PARALLEL
        MOVE Rflag dest
    END
    PIECEWISE_LINEAR Rx Xb 1 -44 -8
    MOVE Ymotor 'A'
    OPEN
END
RUNG
    RES Tdelay
    RTO Tq -5
END
RUNG
    PIECEWISE_LINEAR Rflag Ccount 1 -38 -20
END
RUNG
    OSR
    READ_ADC A0
    COMMENT note\nline two
END
