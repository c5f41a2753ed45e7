CRYSTAL=100000
PROGRAM
RUNG
    LEQ 1638449999 0
    CTU Ccount 125467
    CTD Ccount -2147483648
    CTC Ccount 1
    MUL Xa Rflag Xstart
    PIECEWISE_LINEAR Yq Xb 2 -50 -22 -21 41
END
RUNG
    PARALLEL
    END
    LOOK_UP_TABLE Yq Xb 1 0 1638449999
    PIECEWISE_LINEAR nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn dest 32 
END
RUNG
    FORMATTED_STRING (none) 8 92 120 52 49 92 114 92 110
    PARALLEL
        RTO Tq -5
    END
    PARALLEL
    END
    DIV Rx Xb Ymotor
    MASTER_RELAY
    PARALLEL
        PERSIST Tdelay
        SERIES
            PARALLEL
                LES Ymotor Rflag
                OSR
                SUB Xstart 'A' w
                READ_ADC A0
            END
            OPEN
        END
        UART_RECV ch
    END
END
