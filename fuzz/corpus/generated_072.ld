MICRO=Nonexistent
PROGRAM
