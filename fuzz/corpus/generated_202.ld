MICRO=Atmel AVR ATmega16 40-PDIP
COMPILED=60818
PROGRAM
RUNG
END
RUNG
END
RUNG
END
RUNG
    MOVE dest v
    PARALLEL
        CONTACTS Rflag 0
        SERIES
            UART_RECV ch
            PARALLEL
                EQU Rx Xa
            END
            PIECEWISE_LINEAR Xstart v -1 
        END
        FORMATTED_STRING (none) 2 97 92
    END
END
