MICRO=Atmel AVR ATmega8 28-PDIP
CYCLE=50998
CRYSTAL=150000
PROGRAM
RUNG
    RES Ccount
    TON Tdelay 99999
    LEQ 1 Xb
    PIECEWISE_LINEAR Rx Yq 32 
    SET_PWM duty 100000
    SET_PWM duty 1638449999
END
RUNG
    SET_PWM duty 57178
    PARALLEL
        TON Tdelay 99999
        CONTACTS Yq 0
        MOVE v 40000
        READ_ADC A0
    END
    PARALLEL
        SERIES
        END
        RTO Tq 100000
        RTO Tdelay 100000
    END
    RES Ccount
    RTO Tdelay -5
END
RUNG
    RES Ccount
    UART_SEND ch
    UART_SEND ch
END
RUNG
END
