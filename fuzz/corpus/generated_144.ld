CYCLE=32767
BAUD=2
PROGRAM
RUNG
    PIECEWISE_LINEAR Xb Rflag 0 
    PERSIST Xa
    TOF Tq 1000000
    PIECEWISE_LINEAR Xstart w 0 
    PARALLEL
        CTU Ccount 40000
        MASTER_RELAY
        SERIES
            PERSIST Xb
            SET_PWM duty 160517
            RES Ccount
            TOF Tdelay 1000000
        END
    END
END
