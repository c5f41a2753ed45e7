BAUD=170627
IO LIST
END
PROGRAM
RUNG
    OSF
END
RUNG
    PARALLEL
        GEQ Xb v
    END
END
RUNG
    PIECEWISE_LINEAR Ccount Xa 3 -37 25 -36 78 -26 -90
    PARALLEL
        SERIES
            SUB Xb -2147483648 v
        END
        SERIES
            MOVE Ymotor $bad
            ADD v Xb v
        END
        SERIES
            PARALLEL
            END
            FORMATTED_STRING (none) 2 92 116
            CONTACTS Xa 0
        END
    END
    SET_PWM duty 32767
    LOOK_UP_TABLE Yq Rflag 62 0 2 26848 32768 40000 32767 191193
    PARALLEL
        FORMATTED_STRING (none) 8 92 120 52 49 92 114 92 110
    END
END
