MICRO=Atmel AVR ATmega8 28-PDIP
IO LIST
    Xa at 12
END
PROGRAM
RUNG
    SET_PWM duty 79593
    UART_SEND ch
    PIECEWISE_LINEAR Rflag w 32 
END
RUNG
    SHIFT_REGISTER reg 1
    RES Ccount
    PERSIST Tdelay
    UART_SEND ch
END
RUNG
    PARALLEL
        COIL Ymotor 1 1 1
    END
    READ_ADC A0
    CTC Ccount 100000
    MUL v 40000 Ymotor
    SHIFT_REGISTER reg -1
    DIV Rx Tdelay 192477
END
RUNG
    ADD Ccount v Rflag
    LOOK_UP_TABLE v Xa -1 0 
    CONTACTS Rflag 1
    NEQ Ymotor Tdelay
    READ_ADC A0
    PIECEWISE_LINEAR Rflag Rx 31 -48 -65 -27 -73 -19 -50 -4 -25 0 -28 13 -6 31 63
END
