/* What the differential fuzz target asks of the PC kit's stimulus reader
   (kit_stimulus_runtime.c): read a file as the kit's program reads it, then its columns and
   rows. */
#ifndef KIT_STIMULUS_RUNTIME_H
#define KIT_STIMULUS_RUNTIME_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when the file was read; else the program's exit status, with its reports, as it would
   print them on standard error, in *reports (free it). */
int KitReadStimulus(const char *path, char **reports, size_t *size);
int KitByTime(void);
int KitNumColumns(void);
int KitColumnUse(int column);               /* set 0, force 1, expect 2, UART 3 */
const char *KitColumnSignal(int column);    /* the name, "" for the UART */
long KitNumRows(void);
long KitRowCycle(long row);
long KitRowLine(long row);
int KitRowNumValues(long row);
void KitRowValue(long row, int i, int *column, int *value, int *release, int *at);
int KitRowTest(long row);
int KitNumTests(void);
const char *KitTestName(int test);  /* shown; "" for the unnamed test */
long KitTestLine(int test);
int KitTestContinues(int test);
/* An expectation cell's form (as ExpectForm numbers it), highest value and window's last cycle. */
void KitRowExpectation(long row, int i, int *form, int *high, long *last);

#ifdef __cplusplus
}
#endif

#endif
