PROGRAM
RUNG
    CONTACTS Xin 0
    CONTACTS Rrel 1
    COIL Yout 1 0 0
    COIL Rrel 0 1 0
    COIL Rother 0 0 1
END
RUNG
    SHORT
    OPEN
    COIL Rrel 1 1 0
END
