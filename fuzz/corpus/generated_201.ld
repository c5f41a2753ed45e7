CYCLE=0
COMPILED=117719
PROGRAM
RUNG
    SUB Xstart 1 'A'
    TOF Tdelay 100000
    PARALLEL
        PIECEWISE_LINEAR v Yq 31 -31 -63 -20 31 -19 -40 -12 23 -9 -24 -8 -48 42 -28
        SUB Ymotor dest Rflag
    END
    PERSIST Ccount
END
RUNG
    RTO Tq 1000000
    PIECEWISE_LINEAR Rx Ccount 31 -45 -14 -36 42 -14 60 -8 -59 5 88 18 44 24 -67
    OSR
    PARALLEL
        CONTACTS Xa 0
        COIL Xa 1 1 0
        SUB dest dest Ymotor
    END
    RTO Tq 150000
    CTD Ccount 100000
END
