LADDER PROJECT

PROGRAM
RUNG
    COMMENT Two-hand press: the emergency stop opens a master-control zone.
END
RUNG
    CONTACTS Xestop 0
    MASTER_RELAY
END
RUNG
    CONTACTS Xleft 0
    CONTACTS Xright 0
    COIL Ypress 0 0 0
END
RUNG
    CONTACTS Ypress 0
    COIL Rcycled 0 1 0
END
RUNG
    MASTER_RELAY
END
RUNG
    CONTACTS Xreset 0
    COIL Rcycled 0 0 1
END
RUNG
    CONTACTS Rcycled 0
    COIL Ycounted 0 0 0
END
