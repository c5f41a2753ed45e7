MICRO=Nonexistent
CYCLE=1638449999
CRYSTAL=40000
PROGRAM
RUNG
    PARALLEL
    END
END
RUNG
    COIL Ymotor 1 1 0
    COMMENT note\nline two
END
RUNG
    UART_SEND ch
    PARALLEL
        PIECEWISE_LINEAR Yq dest -1 
        OSR
    END
    DIV v 99999 Ccount
    CTD Ccount 175157
END
RUNG
    PARALLEL
    END
    COMMENT note\nline two
    CONTACTS Rflag 0
    COMMENT note\nline two
    PARALLEL
    END
END
