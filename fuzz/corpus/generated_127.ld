MICRO=Nonexistent
CRYSTAL=100
PROGRAM
RUNG
    SET_PWM duty 1638449999
    PARALLEL
        SET_PWM duty 0
        PIECEWISE_LINEAR Yq v 1 -26 -57
        COMMENT note\nline two
    END
    COMMENT note\nline two
    CONTACTS Rflag 1
END
