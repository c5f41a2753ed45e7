PROGRAM
RUNG
    PARALLEL
        SERIES
            UART_RECV ch
            COIL Yq 1 0 1
            UART_SEND ch
            MUL Ccount 5 100000
        END
        CTC Ccount 51600
        UART_RECV ch
        SUB v Xa v
    END
    LES dest nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
    PARALLEL
        SERIES
            COIL Xa 1 0 0
        END
        RES Tdelay
    END
    PARALLEL
        COIL Ymotor 0 0 0
        LOOK_UP_TABLE Xb Rx -1 0 
        SERIES
            READ_ADC A0
            MOVE Tdelay Rx
        END
        SHORT
    END
    PIECEWISE_LINEAR Ccount Ccount 2 -46 32 -28 60
END
