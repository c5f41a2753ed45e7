MICRO=Atmel AVR ATmega8 28-PDIP
COMPILED=1
IO LIST
    Xa at 4
    Xb at 4
    Yq at 9
    A0 at 20
END
PROGRAM
RUNG
    PARALLEL
    END
END
RUNG
    COIL Yq 0 1 0
    MOVE Yq dest
END
RUNG
    SET_PWM duty -32768
    DIV nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn w 2147483647
    LOOK_UP_TABLE Rx Xa 0 0 
END
