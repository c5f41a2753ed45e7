IO LIST
    Xa at 9
    Xb at 39
    Yq at 16
END
PROGRAM
RUNG
    CONTACTS Xb 1
    PARALLEL
        FORMATTED_STRING (none) 2 97 92
        LEQ Xa dest
    END
END
RUNG
    COMMENT note\nline two
    CONTACTS Xa 1
    LOOK_UP_TABLE nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn Rflag 1 0 1638450000
    LOOK_UP_TABLE Ccount Xb 62 0 102412 1638449999 -1 168164 0 189965
    PARALLEL
        EQU 5 137623
        SET_PWM duty 1638449999
        SHIFT_REGISTER reg -1
    END
    FORMATTED_STRING v 2 92 51
END
RUNG
    CTD Ccount 32768
    CTC Ccount 2147483647
    COMMENT note\nline two
    PARALLEL
        COMMENT note\nline two
        MOVE Tdelay -32768
    END
    LOOK_UP_TABLE Xa Rx 3 0 100000 22947 88304
END
