/* user.c: your own code around the ladder program. varnel kit wrote this file once and never
   replaces it, not even with --force: it is yours. UserInit runs once at start-up, after the
   pins and peripherals are set up and before the first scan; UserBeforeScan runs before each
   scan, after the inputs are sampled, and may change what the program sees; UserAfterScan
   runs after each scan, before the outputs are written, and may change what they get. The
   program's variables are in ladder.h (U_b_NAME a bit, U_i_NAME an integer). Keep these
   short: a scan has 50 ms, and the watchdog resets the chip after 250 ms. */
#include "plc.h"

void UserInit(void)
{
}

void UserBeforeScan(void)
{
}

void UserAfterScan(void)
{
}
