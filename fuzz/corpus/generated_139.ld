MICRO=Atmel AVR ATmega16 40-PDIP
CYCLE=41231
COMPILED=100000
PROGRAM
RUNG
    CONTACTS Yq 0
    EQU Tdelay w
    CTD Ccount 100000
END
RUNG
END
RUNG
    PARALLEL
        COIL Rflag 1 0 1
        GEQ 104371 Rx
        SERIES
            EQU 'A' 53313
            PARALLEL
                SET_PWM duty 99999
                COIL Xa 0 0 0
            END
            RES Tdelay
        END
        GEQ Ccount 2
    END
    CONTACTS Xa 1
    PARALLEL
        MUL Xb w Xa
        OSF
        COMMENT note\nline two
        NEQ 'A' nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
    END
    COMMENT note\nline two
    COIL Ymotor 0 1 1
    CTD Ccount 2
END
RUNG
    SET_PWM duty 17693
    PARALLEL
        OSR
        FORMATTED_STRING v 2 92 51
    END
    CONTACTS Rflag 1
    RTO Tdelay -5
    PARALLEL
        ADD Rx Rx 5
        UART_RECV ch
    END
    ADD Rflag Rflag v
END
