PROGRAM
RUNG
    PARALLEL
        SERIES
            CONTACTS Xa 0
            PARALLEL
                CONTACTS Xb 0
                CONTACTS Xc 0
                OPEN
            END
        END
        SHORT
    END
    COIL Yq 0 0 0
END
RUNG
    PARALLEL
        CONTACTS Rm 0
        CONTACTS Rn 1
    END
    COIL Rm 0 0 0
END
