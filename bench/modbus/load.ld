LADDER PROJECT

PROGRAM
RUNG
    COMMENT The load test's program: count counts the scans, so an answer shows the scan it was read after.
END
RUNG
    ADD count count 1
END
RUNG
    CONTACTS Xrun 0
    COIL Ymotor 0 0 0
END
RUNG
    CONTACTS Ymotor 0
    ADD moved count 0
END
