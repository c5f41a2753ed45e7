PROGRAM
RUNG
    PARALLEL
        CONTACTS Xa 0
        SERIES
            CONTACTS Xb 1
            OSF
        END
    END
    COIL Yout 0 0 0
END
