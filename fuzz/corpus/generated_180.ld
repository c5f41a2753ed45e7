MICRO=Atmel AVR ATmega8 28-PDIP
BAUD=99999
IO LIST
    Xa at 8
    Xb at 27
    Yq at 9
END
PROGRAM
RUNG
    PARALLEL
        PIECEWISE_LINEAR Yq Ccount -1 
        LOOK_UP_TABLE v Ccount 1 0 99999999999
        MASTER_RELAY
        GEQ v dest
    END
    SET_PWM duty 2
END
RUNG
END
