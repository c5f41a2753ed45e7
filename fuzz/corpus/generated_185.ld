MICRO=Nonexistent
CRYSTAL=-32768
PROGRAM
RUNG
    COMMENT note\nline two
END
RUNG
    OSR
    PIECEWISE_LINEAR Xstart Yq 31 -43 -14 -39 -77 -29 83 -22 -28 -8 36 3 -28 26 -23
    SET_PWM duty 99999
    UART_RECV ch
    COIL Yq 1 1 0
END
RUNG
    ADD v Yq v
END
RUNG
    LES 34218 'A'
    MOVE $bad 196887
    CONTACTS Xb 1
    COMMENT note\nline two
END
