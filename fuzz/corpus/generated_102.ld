MICRO=Atmel AVR ATmega8 28-PDIP
COMPILED=150000
PROGRAM
RUNG
    CTC Ccount 190152
END
RUNG
    MOVE Xstart 2
    RTO Tdelay 150000
    MOVE Ccount 123562
    PARALLEL
        LES dest 1638450000
        TON Tdelay 100000
        SERIES
            CTU Ccount 1
            UART_SEND ch
        END
        LES w v
    END
END
RUNG
END
RUNG
END
