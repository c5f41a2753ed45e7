MICRO=Atmel AVR ATmega16 40-PDIP
PROGRAM
RUNG
END
RUNG
    PARALLEL
        RES Tdelay
        MOVE Rflag Tdelay
        SUB Xb 150000 Rx
        SERIES
            LEQ Xstart 0
            LOOK_UP_TABLE Xa dest 1 0 1
            LOOK_UP_TABLE Rx Xa 62 0 -1 100000 1638449999 99999 -32768 1
        END
    END
    PARALLEL
        MUL Ccount dest -1
    END
    FORMATTED_STRING (none) 2 92 116
END
RUNG
    EQU -32768 $bad
    FORMATTED_STRING (none) 8 92 120 52 49 92 114 92 110
    PARALLEL
        SET_PWM duty 139301
        NEQ 32767 Xa
        ADD Rx 0 Tdelay
    END
    CTD Ccount 199872
    CTU Ccount 51433
END
RUNG
    LOOK_UP_TABLE Rx Ymotor 0 0 
    LOOK_UP_TABLE Ccount dest 62 0 186562 32767 0 100000 67171 100
    TOF Tdelay 150000
    COMMENT note\nline two
    LES 1638450000 Rx
END
