CYCLE=167665
COMPILED=40000
PROGRAM
RUNG
    COIL Ymotor 0 1 0
    RTO Tq 150000
    COIL Yq 1 1 1
END
RUNG
    PIECEWISE_LINEAR Yq Ymotor 1 -44 17
    LOOK_UP_TABLE $bad Yq 0 0 
    SUB Yq v Xa
    CTC Ccount 2
    RTO Tq 150000
    PARALLEL
        PIECEWISE_LINEAR dest Xa 1 -49 5
        COIL Ymotor 0 0 0
    END
END
