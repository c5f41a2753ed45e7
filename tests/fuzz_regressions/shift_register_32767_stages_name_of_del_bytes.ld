MICRO=Nonexstent
PROGRAM
RUNG
    SHIFT_REGISTER re 32767g OF00
END
