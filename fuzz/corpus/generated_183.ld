IO LIST
    Xa at 2
END
PROGRAM
RUNG
    ADD Xstart Xstart v
    FORMATTED_STRING (none) 2 97 92
    PIECEWISE_LINEAR Xa w -1 
    PARALLEL
        UART_SEND ch
        COMMENT note\nline two
        COIL Rflag 1 0 1
    END
    PARALLEL
        FORMATTED_STRING v 5 118 61 92 45 51
        COMMENT note\nline two
        MASTER_RELAY
    END
END
RUNG
    COMMENT note\nline two
    CTD Ccount 96230
    OSF
    UART_RECV ch
END
