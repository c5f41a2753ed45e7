MICRO=Nonexistent
PROGRAM
RUNG
    LEQ Xb Yq
    RTO Tdelay 1000000
END
RUNG
    CTD Ccount 5
    READ_ADC A0
    MOVE Yq Xb
    RTO Tq 99999
END
RUNG
END
RUNG
    LOOK_UP_TABLE Xa dest 0 0 
    MOVE Ccount x;y
    PARALLEL
    END
END
