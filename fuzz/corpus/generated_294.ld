MICRO=Nonexistent
BAUD=-2147483648
COMPILED=32768
IO LIST
    Xa at 37
    Xb at 39
    Yq at 24
END
PROGRAM
RUNG
    CTC Ccount 102934
    PERSIST w
    ADD Xb dest nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
    SET_PWM duty 40000
END
RUNG
    PARALLEL
        COIL Xa 1 1 0
    END
    PARALLEL
        SERIES
        END
    END
END
