MICRO=Atmel AVR ATmega16 40-PDIP
COMPILED=-1
IO LIST
    Xa at 5
    Xb at 9
    Yq at 0
END
PROGRAM
RUNG
    LOOK_UP_TABLE Rx dest 1 0 195330
    RES Ccount
    PARALLEL
        UART_RECV ch
        READ_ADC A0
    END
    SHIFT_REGISTER reg 5
    CTU Ccount 1
END
