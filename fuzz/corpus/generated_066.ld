MICRO=Nonexistent
PROGRAM
