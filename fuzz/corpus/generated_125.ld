PROGRAM
RUNG
    PERSIST Rx
    SHIFT_REGISTER reg -1
    PARALLEL
        SERIES
            PARALLEL
                PIECEWISE_LINEAR Rflag Xa 1 -36 24
                SHIFT_REGISTER reg 2
                COMMENT note\nline two
            END
            MOVE v -1
            PERSIST Ccount
        END
        COMMENT note\nline two
    END
    SHIFT_REGISTER reg 40000
    PARALLEL
    END
    MOVE v Xa
END
RUNG
    MOVE dest v
    COMMENT note\nline two
    CTU Ccount 2
    CTU Ccount 100000
    COIL Ymotor 1 0 0
END
RUNG
    SET_PWM duty 0
    PARALLEL
        SUB $bad Tdelay nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
        PIECEWISE_LINEAR Xstart Ymotor 2 -44 -21 -39 -65
        SET_PWM duty -32768
    END
    UART_RECV ch
    RES Ccount
    PARALLEL
        TOF Tdelay 100000
        SHIFT_REGISTER reg -1
    END
END
