PROGRAM
RUNG
    CONTACTS Rx 0
    COIL start 0 0 0
    COIL ylow 0 0 0
END
