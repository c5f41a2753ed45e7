MICRO=Nonexistent
CYCLE=1
COMPILED=77325
PROGRAM
RUNG
    PARALLEL
        SERIES
            RES Ccount
            CONTACTS Xb 0
            COIL Ymotor 1 0 0
            PARALLEL
                TOF Tq 1000000
            END
        END
        PIECEWISE_LINEAR w Ccount 2 -42 -55 8 65
        COMMENT note\nline two
        UART_SEND ch
    END
    COIL Xa 1 1 1
END
RUNG
    PERSIST w
    LOOK_UP_TABLE Ccount Ymotor -1 0 
    SET_PWM duty 114615
END
