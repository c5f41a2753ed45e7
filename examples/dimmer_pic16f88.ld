LADDER PROJECT
MICRO=Microchip PIC16F88 18-PDIP or 18-SOIC
CRYSTAL=8000000
BAUD=9600

IO LIST
    Xup at 6
    Xdown at 7
    Aset at 17
    Ybright at 10
    Ydark at 12
END

PROGRAM
RUNG
    COMMENT On a PIC16F88: a set point on AN0 (RA0, pin 17), up and down buttons on RB0 and RB1; the level steps by 10 and is sent on the UART when it changes.
END
RUNG
    READ_ADC Aset
END
RUNG
    CONTACTS Xup 0
    OSR
    ADD level level 10
END
RUNG
    CONTACTS Xdown 0
    OSR
    SUB level level 10
END
RUNG
    GRT level Aset
    COIL Ybright 0 0 0
END
RUNG
    LES level 0
    COIL Ydark 0 0 0
END
RUNG
    NEQ level last
    MOVE last level
    UART_SEND level
END
