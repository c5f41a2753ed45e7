LADDER PROJECT
MICRO=Microchip PIC16F877 40-PDIP
CRYSTAL=4000000
BAUD=9600

IO LIST
    Xauto at 33
    Alevel at 2
    Ypump at 19
    Yalarm at 20
    Yhalf at 21
END

PROGRAM
RUNG
    COMMENT Tank on a PIC16F877: the level (0 to 1023) on AN0 (RA0), automatic mode on RB0; the pump on RD0 runs below 300 and stops above 700, the alarm on RD1 is above 900.
END
RUNG
    READ_ADC Alevel
END
RUNG
    CONTACTS Xauto 0
    LES Alevel 300
    COIL Ypump 0 1 0
END
RUNG
    PARALLEL
        CONTACTS Xauto 1
        GRT Alevel 700
    END
    COIL Ypump 0 0 1
END
RUNG
    GRT Alevel 900
    COIL Yalarm 0 0 0
END
RUNG
    COMMENT The level in percent, and whether it is past half; the starts counted in the EEPROM.
END
RUNG
    MUL scaled Alevel 100
    DIV percent scaled 1023
    GEQ percent 50
    COIL Yhalf 0 0 0
END
RUNG
    PERSIST Cstarts
END
RUNG
    LES Cstarts 0
    MOVE Cstarts 0
END
RUNG
    CONTACTS Ypump 0
    OSR
    ADD Cstarts Cstarts 1
END
RUNG
    COMMENT Each start is reported on the UART as 'P'; an 'r' received clears the count.
END
RUNG
    CONTACTS Ypump 0
    OSR
    MOVE ch 'P'
    UART_SEND ch
END
RUNG
    UART_RECV rx
    EQU rx 'r'
    MOVE Cstarts 0
END
