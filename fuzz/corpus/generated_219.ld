CYCLE=100
CRYSTAL=100000
COMPILED=148802
PROGRAM
RUNG
    LOOK_UP_TABLE Yq Ymotor 62 0 100 0 100 150000 100 80989
    CTU Ccount 99999
    PARALLEL
        FORMATTED_STRING (none) 2 72 105
        CTD Ccount -2147483648
        UART_SEND ch
        SERIES
            PARALLEL
            END
            RES Ccount
        END
    END
    RES Ccount
    PARALLEL
        PIECEWISE_LINEAR Xa Xstart 1 -47 -51
        CONTACTS start 1
    END
    PARALLEL
        COIL Xa 0 0 0
    END
END
