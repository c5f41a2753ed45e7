BAUD=0
PROGRAM
RUNG
    LES 32768 Yq
    CTU Ccount 58556
END
RUNG
    SET_PWM duty -2147483648
    PARALLEL
        SHIFT_REGISTER reg 0
        SERIES
            PARALLEL
                CTU Ccount 3872
                CTU Ccount 40000
                PERSIST Tdelay
                CONTACTS Yq 1
            END
            FORMATTED_STRING (none) 8 92 120 52 49 92 114 92 110
            CONTACTS Xa 0
        END
        CONTACTS Yq 1
    END
END
RUNG
END
