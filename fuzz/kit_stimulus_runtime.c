/* The PC kit's stimulus reader inside the differential fuzz target: the runtime's main.c as
   the kit writes it, with its exits turned into a jump back here, its reports written into
   memory, and its state set back before each file. */
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kit_stimulus_runtime.h"

/* Filled by KitReadStimulus; a jump to it is valid only while that call is still running. */
static jmp_buf Stopped;
/* Carries the exit status beside the jump. longjmp passes a fixed 1, so even an exit with status 0
   is told apart from setjmp's first return. */
static int StopStatus;
static FILE *Reports;

/* Stands in for exit, so like exit it must never return to the runtime's code. */
void KitFuzzStop(int status) __attribute__((noreturn));
void KitFuzzStop(int status)
{
    StopStatus = status;
    longjmp(Stopped, 1);
}

#undef stderr
/* These names are replaced only after the standard headers above, whose own declarations must keep
   the real ones. Renaming main leaves that name to the fuzzer's driver. */
#define stderr Reports
#define exit KitFuzzStop
#define main KitRuntimeMain
int KitRuntimeMain(int argc, char **argv);
#include "kit/runtime/host/main.c"
#undef main
#undef exit
#undef stderr

/* The rows read, kept for the target's comparison (the runtime keeps only the last). */
static struct Row *KeptRows;
static long NumKept;

/* Called at the start of a read, not at its end, so the kept rows stay available to the accessors
   until the next file. */
static void Forget(void)
{
    for (long i = 0; i < NumKept; i++) FreeRow(&KeptRows[i]);
    free(KeptRows);
    KeptRows = NULL;
    NumKept = 0;
    CloseStimulus();
}

/* A deep copy: the struct assignment copies only pointers, so the values and each span get memory
   of their own, which Forget releases through FreeRow. */
static void Keep(const struct Row *row)
{
    struct Row *kept;
    KeptRows = Grow(KeptRows, (size_t)NumKept + 1, sizeof *KeptRows);
    kept = &KeptRows[NumKept++];
    *kept = *row;
    kept->values = Grow(NULL, (size_t)row->numValues, sizeof *row->values);
    for (int i = 0; i < row->numValues; i++) {
        kept->values[i] = row->values[i];
        if (row->values[i].span) kept->values[i].span = Copy(row->values[i].span, strlen(row->values[i].span));
    }
}

/* Returns 0 when each row was read, else the status of the refusal. The caller frees *reports,
   which is complete only after the fclose below. */
int KitReadStimulus(const char *path, char **reports, size_t *size)
{
    volatile int status = 0;
    struct Row row = NoRow;
    Forget();
    Reports = open_memstream(reports, size);
    if (setjmp(Stopped) == 0) {
        if (!OpenStimulus(path)) {
            fprintf(Reports, "%s: error: cannot open the stimulus file\n", path);
            status = STATUS_BAD_INPUT;
        } else {
            while (NextRow(&row)) Keep(&row);
        }
    } else {
        status = StopStatus;
    }
    FreeRow(&row);
    fclose(Reports);
    return status;
}

int KitByTime(void) { return ByTime; }
int KitNumColumns(void) { return NumColumns; }
int KitColumnUse(int c) { return (int)Columns[c].use; }
/* A negative signal index means the column has none. */
const char *KitColumnSignal(int c) { return Columns[c].signal < 0 ? "" : PlcSignals[Columns[c].signal].name; }
long KitNumRows(void) { return NumKept; }
long KitRowCycle(long r) { return KeptRows[r].cycle; }
long KitRowLine(long r) { return KeptRows[r].line; }
int KitRowNumValues(long r) { return KeptRows[r].numValues; }

void KitRowValue(long r, int i, int *column, int *value, int *release, int *at)
{
    const struct Value *v = &KeptRows[r].values[i];
    *column = v->column;
    *value = v->value;
    *release = v->release;
    *at = v->at;
}

int KitRowTest(long r) { return KeptRows[r].test; }
int KitNumTests(void) { return NumTests; }
/* A missing name becomes "", so the caller can compare it as a string. */
const char *KitTestName(int t) { return Tests[t].name ? Tests[t].name : ""; }
long KitTestLine(int t) { return Tests[t].line; }
int KitTestContinues(int t) { return Tests[t].continues; }
void KitRowExpectation(long r, int i, int *form, int *high, long *last)
{
    *form = (int)KeptRows[r].values[i].form;
    *high = KeptRows[r].values[i].high;
    *last = KeptRows[r].values[i].last;
}
