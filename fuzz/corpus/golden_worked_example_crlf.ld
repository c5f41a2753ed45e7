PROGRAM
RUNG
    CONTACTS Xbutton 0
    COIL Ylamp 0 0 0
END
