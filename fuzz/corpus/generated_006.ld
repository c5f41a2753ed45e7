MICRO=Nonexistent
PROGRAM
RUNG
END
RUNG
    CTD Ccount 0
    OSF
    COMMENT note\nline two
END
