/* The PC kit's stimulus reader inside the differential fuzz target: the runtime's main.c as
   the kit writes it, with its exits turned into a jump back here, its reports written into
   memory, and its state set back before each file. */
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kit_stimulus_runtime.h"

static jmp_buf Stopped;
static int StopStatus;
static FILE *Reports;

void KitFuzzStop(int status) __attribute__((noreturn));
void KitFuzzStop(int status)
{
    StopStatus = status;
    longjmp(Stopped, 1);
}

#undef stderr
#define stderr Reports
#define exit KitFuzzStop
#define main KitRuntimeMain
int KitRuntimeMain(int argc, char **argv);
#include "kit/runtime/host/main.c"
#undef main
#undef exit
#undef stderr

static void Forget(void)
{
    for (int i = 0; i < NumColumns; i++) free((char *)Columns[i].name);
    for (long i = 0; i < NumRows; i++) {
        for (int k = 0; k < Rows[i].numValues; k++) free(Rows[i].values[k].span);
        free(Rows[i].values);
    }
    for (int i = 0; i < NumTests; i++) free(Tests[i].name);
    free(Columns);
    free(Rows);
    free(Tests);
    Tests = NULL;
    NumTests = 0;
    RowsInTest = 0;
    free(Lines);
    free(StimulusText);
    Columns = NULL;
    Rows = NULL;
    Lines = NULL;
    StimulusText = NULL;
    NumColumns = 0;
    NumRows = 0;
    NumLines = 0;
    NextLine = 0;
    Separator = ',';
    SeparatorChosen = 0;
    ByTime = 0;
}

int KitReadStimulus(const char *path, char **reports, size_t *size)
{
    volatile int status = 0;
    Forget();
    StimulusPath = path;
    Reports = open_memstream(reports, size);
    if (setjmp(Stopped) == 0) {
        if (!ReadStimulusLines(path)) {
            fprintf(Reports, "%s: error: cannot open the stimulus file\n", path);
            status = STATUS_BAD_INPUT;
        } else {
            ParseStimulus();
        }
    } else {
        status = StopStatus;
    }
    fclose(Reports);
    return status;
}

int KitByTime(void) { return ByTime; }
int KitNumColumns(void) { return NumColumns; }
int KitColumnUse(int c) { return (int)Columns[c].use; }
const char *KitColumnSignal(int c) { return Columns[c].signal < 0 ? "" : PlcSignals[Columns[c].signal].name; }
long KitNumRows(void) { return NumRows; }
long KitRowCycle(long r) { return Rows[r].cycle; }
long KitRowLine(long r) { return Rows[r].line; }
int KitRowNumValues(long r) { return Rows[r].numValues; }

void KitRowValue(long r, int i, int *column, int *value, int *release, int *at)
{
    const struct Value *v = &Rows[r].values[i];
    *column = v->column;
    *value = v->value;
    *release = v->release;
    *at = v->at;
}

int KitRowTest(long r) { return Rows[r].test; }
int KitNumTests(void) { return NumTests; }
const char *KitTestName(int t) { return Tests[t].name ? Tests[t].name : ""; }
long KitTestLine(int t) { return Tests[t].line; }
int KitTestContinues(int t) { return Tests[t].continues; }
void KitRowExpectation(long r, int i, int *form, int *high, long *last)
{
    *form = (int)Rows[r].values[i].form;
    *high = Rows[r].values[i].high;
    *last = Rows[r].values[i].last;
}
