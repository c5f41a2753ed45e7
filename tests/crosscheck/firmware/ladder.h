/* The runtime header that the cross-check gives the firmware back end's ladder.c: the two
   storage types, and the runner's report of a division by zero. */
#ifndef LADDER_H
#define LADDER_H

typedef signed short SWORD;
typedef unsigned char BOOL;

void RunnerDivisionByZero(int n);
#define PLC_DIVISION_BY_ZERO(n) RunnerDivisionByZero(n)

#endif
