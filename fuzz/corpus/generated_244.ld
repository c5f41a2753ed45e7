CRYSTAL=1
BAUD=32768
PROGRAM
RUNG
    SUB dest Yq w
    PIECEWISE_LINEAR Rx Xb 3 -44 70 -33 29 -27 14
    COMMENT note\nline two
    READ_ADC A0
    MOVE w Yq
END
RUNG
    MOVE $bad Xb
    RES Tdelay
END
