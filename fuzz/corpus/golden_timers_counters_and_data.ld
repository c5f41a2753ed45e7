LADDER PROJECT
CYCLE=10000

PROGRAM
RUNG
    CONTACTS Xrun 0
    TON Tstart 1000000
    COIL Ymotor 0 0 0
END
RUNG
    CONTACTS Xbox 0
    CTU Cboxes 10
    TOF Tfull 500000
    COIL Yfull 0 0 0
END
RUNG
    CONTACTS Xreset 0
    MOVE last Cboxes
    RES Cboxes
END
RUNG
    CONTACTS Ymotor 0
    ADD next Cboxes 1
    GEQ next 5
    LOOK_UP_TABLE speed last 2 0 300 150
    COIL Rslow 0 0 0
END
