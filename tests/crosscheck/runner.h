/* The generated table of the cross-check's runner: every variable a stimulus may name, with
   its kind, its role and its C variable, and the trace's signals as indices in the table. */
#ifndef RUNNER_H
#define RUNNER_H

#define MAX_VARS 4096

enum { KIND_BIT, KIND_INT };
enum { ROLE_PLAIN, ROLE_DIGITAL_INPUT, ROLE_ANALOG_INPUT };

struct HarnessVar {
    const char *name;
    int kind;  /* KIND_BIT: the variable is a BOOL; KIND_INT: an SWORD */
    int role;
    void *var;
};

extern const struct HarnessVar harnessVars[];
extern const int harnessVarCount;
extern const int harnessSignals[];
extern const int harnessSignalCount;

#ifdef RUNNER_FIRMWARE
/* The firmware back end's peripherals: the table entry of each analog input, in the order of
   PlcAdcImage (-1: a name no stimulus reaches), ended by -2; the transmitter's busy time in
   cycles; the bytes of the persistent store. */
extern const int harnessAdc[];
extern const int harnessUartBusyCycles;
extern const int harnessEepromBytes;
#endif

#endif
