MICRO=Atmel AVR ATmega8 28-PDIP
CRYSTAL=100000
IO LIST
    Xa at 20
    Xb at 33
    Yq at 11
END
PROGRAM
RUNG
END
RUNG
    LOOK_UP_TABLE Rx Tdelay -1 0 
    PARALLEL
        PERSIST Yq
        READ_ADC A0
    END
    SET_PWM duty 63494
    GRT w Xb
    CTC Ccount 32767
    COIL Ymotor 1 1 0
END
RUNG
END
