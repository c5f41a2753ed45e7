LADDER PROJECT

PROGRAM
RUNG
    COMMENT One push button toggles a light: each press flips it.
END
RUNG
    CONTACTS Xbutton 0
    OSR
    COIL Rpulse 0 0 0
END
RUNG
    PARALLEL
        SERIES
            CONTACTS Rpulse 0
            CONTACTS Ylight 1
        END
        SERIES
            CONTACTS Rpulse 1
            CONTACTS Ylight 0
        END
    END
    COIL Ylight 0 0 0
END
