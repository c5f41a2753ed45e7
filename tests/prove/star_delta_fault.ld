LADDER PROJECT

IO LIST
    Xstart at 1
    Xstop at 2
    Xoverload at 3
    Xjog at 4
    Ymain at 5
    Ystar at 6
    Ydelta at 7
END

PROGRAM
RUNG
    COMMENT Star-delta starter: the main contactor with a seal-in, stopped by Xstop or the overload.
END
RUNG
    PARALLEL
        CONTACTS Xstart 0
        CONTACTS Ymain 0
    END
    CONTACTS Xstop 1
    CONTACTS Xoverload 1
    COIL Ymain 0 0 0
END
RUNG
    COMMENT The motor starts in star; after 5 s Rrun switches it to delta.
END
RUNG
    CONTACTS Ymain 0
    TON Tstar 5000000
    COIL Rrun 0 0 0
END
RUNG
    COMMENT Star while starting, or while the maintenance button Xjog is held with the motor stopped in delta; never with delta.
END
RUNG
    PARALLEL
        SERIES
            CONTACTS Ymain 0
            CONTACTS Rrun 1
        END
        CONTACTS Xjog 0
    END
    CONTACTS Ydelta 1
    COIL Ystar 0 0 0
END
RUNG
    CONTACTS Ymain 0
    CONTACTS Rrun 0
    CONTACTS Ystar 0
    COIL Ydelta 0 0 0
END
