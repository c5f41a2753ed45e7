BAUD=150000
PROGRAM
RUNG
END
RUNG
    FORMATTED_STRING (none) 2 97 92
    RTO Tdelay 1000000
    CONTACTS Yq 0
    PARALLEL
        CONTACTS Xa 0
        PERSIST w
        SERIES
            TOF Tq 1000000
            PARALLEL
                MOVE Tdelay w
                READ_ADC A0
                SUB dest 56883 66199
                MASTER_RELAY
            END
            READ_ADC A0
        END
    END
END
