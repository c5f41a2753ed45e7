LADDER PROJECT
MICRO=Atmel AVR ATmega32 40-PDIP
CRYSTAL=11059200
CYCLE=50000

IO LIST
    Xload at 14
    Xpulse at 15
    Yadd at 1
    Ysub at 2
    Ymul at 3
    Ydiv at 4
    Ymulbig at 5
    Yincneg at 6
    Ygrows at 7
    Ylt at 8
END

PROGRAM
RUNG
    COMMENT 16-bit arithmetic at its limits: Xload loads the operands, and each Y shows that a result wrapped round. The division waits for a divisor other than 0.
END
RUNG
    CONTACTS Xload 0
    MOVE a 32767
    MOVE m -32768
    MOVE n -1
    MOVE big 300
    MOVE k 200
    MOVE c 32766
END
RUNG
    ADD s a 1
    EQU s -32768
    COIL Yadd 0 0 0
END
RUNG
    SUB d m 1
    EQU d 32767
    COIL Ysub 0 0 0
END
RUNG
    MUL p m n
    EQU p -32768
    COIL Ymul 0 0 0
END
RUNG
    NEQ n 0
    DIV q m n
    EQU q -32768
    COIL Ydiv 0 0 0
END
RUNG
    MUL r big k
    EQU r -5536
    COIL Ymulbig 0 0 0
END
RUNG
    CONTACTS Xpulse 0
    CTU c 0
END
RUNG
    LES c 0
    COIL Yincneg 0 0 0
END
RUNG
    ADD t a 1
    GRT t a
    COIL Ygrows 0 0 0
END
RUNG
    ADD u c 1
    LES u c
    COIL Ylt 0 0 0
END
