MICRO=Atmel AVR ATmega8 28-PDIP
CRYSTAL=32768
IO LIST
    Xa at 35
    Xb at 10
    Yq at 23
    A0 at 3
END
PROGRAM
RUNG
    UART_RECV ch
    PERSIST Yq
    PIECEWISE_LINEAR Rflag Tdelay 1 -27 11
    COIL Ymotor 1 0 1
    COMMENT note\nline two
    SET_PWM duty 32767
END
RUNG
    CTC Ccount 70440
    PARALLEL
        SET_PWM duty 100
    END
END
RUNG
END
RUNG
    UART_SEND ch
    READ_ADC A0
    SHIFT_REGISTER reg -1
    SUB v 32767 Xa
    COMMENT note\nline two
    CTC Ccount 155749
END
