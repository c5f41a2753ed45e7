MICRO=Atmel AVR ATmega16 40-PDIP
BAUD=67445
COMPILED=8087
PROGRAM
RUNG
    PARALLEL
        PIECEWISE_LINEAR Rx nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn 3 -26 78 -25 93 -15 -83
    END
    LOOK_UP_TABLE dest Rflag 0 0 
    COIL Ymotor 1 0 0
    PIECEWISE_LINEAR Tdelay Xb 2 -44 27 -39 -71
    TON Tdelay 1000000
END
