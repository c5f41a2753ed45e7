LADDER PROJECT
MICRO=Atmel AVR ATmega16 40-PDIP
CRYSTAL=16000000
BAUD=9600

IO LIST
    Xauto at 16
    Alevel at 40
    Ypump at 22
    Yalarm at 23
END

PROGRAM
RUNG
    COMMENT Pump station: the tank's level (0 to 1023) on ADC0, the pump on PC0, an alarm on PC1.
END
RUNG
    READ_ADC Alevel
END
RUNG
    COMMENT In automatic mode the pump starts below 300 and stops above 700.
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
    COMMENT The number of pump starts survives a power cut (EEPROM); a new chip's 0xFFFF reads as -1.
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
    CTU Cstarts 32767
END
RUNG
    COMMENT Each start is reported on the UART: "N=", the count in five digits, CR LF.
END
RUNG
    CONTACTS Ypump 0
    FORMATTED_STRING Cstarts 8 78 61 92 53 92 114 92 110
END
RUNG
    COMMENT An 'r' received on the UART resets the count.
END
RUNG
    UART_RECV command
    EQU command 'r'
    RES Cstarts
END
