COMPILED=2
IO LIST
    Xa at 32
    Xb at 37
    Yq at 17
END
PROGRAM
RUNG
    PIECEWISE_LINEAR dest Rflag 0 
    CTD Ccount 99999
    DIV Xa Rx Ymotor
END
RUNG
    COMMENT note\nline two
END
RUNG
    PARALLEL
        SERIES
            COIL Rflag 0 1 0
            CONTACTS Yq 0
            READ_ADC A0
            PERSIST Ymotor
        END
        PIECEWISE_LINEAR Ccount Ymotor -1 
        COMMENT note\nline two
        SERIES
            PARALLEL
            END
            CTD Ccount 1638449999
            RES Ccount
        END
    END
    MOVE Ccount Rflag
    PERSIST Yq
    CONTACTS start 1
    PARALLEL
        SERIES
        END
    END
    MUL Xa 111428 0
END
RUNG
    LOOK_UP_TABLE Xa x;y -1 0 
    MASTER_RELAY
    SHIFT_REGISTER reg -1
    PARALLEL
        SERIES
        END
        LOOK_UP_TABLE Xb Tdelay 62 0 100000 5 40000 165586 -32768 -1
        CONTACTS Xa 1
        SERIES
            COIL Yq 1 0 0
            PIECEWISE_LINEAR Xb Rx 1 -7 -5
        END
    END
    CONTACTS Xa 1
END
