// The I/O list builder. Every name the rungs use enters Prog.io once, typed by the element
// that uses it (a specific type wins over a general variable; between two specific types
// the first wins). Pins of inputs, outputs and analog inputs come from the remembered
// assignments. Nothing later reads the list: building it checks the program's names.
#include "iolist/iolist.h"

#include "driver/miscutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

IoEntry IoSeenPreviously[MAX_IO_SEEN_PREVIOUSLY];
int32_t IoSeenPreviouslyCount;

static void CopyName(NameField dest, const char *name) {
    snprintf(dest, sizeof(NameField), "%s", name);
}

void AppendIoSeenPreviously(const char *name, IoType type, int32_t pin) {
    // Names like Xnew are what a new, not yet named element is called: never remembered.
    if (name[0] && strcmp(name + 1, "new") == 0) return;
    for (int i = 0; i < IoSeenPreviouslyCount; i++) {
        IoEntry &e = IoSeenPreviously[i];
        if (e.type == type && strcmp(e.name, name) == 0) {
            if (pin != 0) e.pin = pin;
            return;
        }
    }
    if (IoSeenPreviouslyCount >= MAX_IO_SEEN_PREVIOUSLY) IoSeenPreviouslyCount = 0;
    IoEntry &e = IoSeenPreviously[IoSeenPreviouslyCount++];
    CopyName(e.name, name);
    e.type = type;
    e.pin = pin;
}

void AppendIo(const char *name, IoType type) {
    for (int i = 0; i < Prog.io.count; i++) {
        IoEntry &e = Prog.io.entries[i];
        if (strcmp(e.name, name) != 0) continue;
        if (type != IOT_GENERAL && e.type == IOT_GENERAL) e.type = type;
        return;
    }
    if (Prog.io.count >= MAX_IO) return;  // a full list drops further names silently
    IoEntry &e = Prog.io.entries[Prog.io.count++];
    CopyName(e.name, name);
    e.type = type;
    e.pin = 0;
}

// A contact can only examine an input, an output or a relay.
static bool ContactType(const char *name, IoType *type) {
    switch (name[0]) {
    case 'X': *type = IOT_DIGITAL_IN; return true;
    case 'Y': *type = IOT_DIGITAL_OUT; return true;
    case 'R': *type = IOT_INTERNAL_RELAY; return true;
    }
    return false;
}

static void AppendShiftRegisterStages(const ShiftRegisterData &s) {
    for (int i = 0; i < s.stages; i++) {
        // A stage name longer than a name field is cut when it is stored; the list is only a
        // record, and the rung compiler refuses such a register.
        char stage[MAX_NAME_LEN + 16];
        snprintf(stage, sizeof stage, "%s%d", s.name, i);
        AppendIo(stage, IOT_GENERAL);
    }
}

static bool ExtractNamesFromLeaf(ElementKind kind, LeafElement *leaf) {
    IoType type;
    switch (kind) {
    case EK_CONTACTS:
        if (!ContactType(leaf->d.contacts.name, &type)) {
            Error("Contact '%s' has no type: a contact's name must begin with X, Y or R.",
                  leaf->d.contacts.name);
            return false;
        }
        AppendIo(leaf->d.contacts.name, type);
        return true;
    case EK_COIL:
        AppendIo(leaf->d.coil.name,
                 leaf->d.coil.name[0] == 'R' ? IOT_INTERNAL_RELAY : IOT_DIGITAL_OUT);
        return true;
    case EK_TON: AppendIo(leaf->d.timer.name, IOT_TON); return true;
    case EK_TOF: AppendIo(leaf->d.timer.name, IOT_TOF); return true;
    case EK_RTO: AppendIo(leaf->d.timer.name, IOT_RTO); return true;
    case EK_CTU:
    case EK_CTD:
    case EK_CTC: AppendIo(leaf->d.counter.name, IOT_COUNTER); return true;
    case EK_MOVE: AppendIo(leaf->d.move.dest, IOT_GENERAL); return true;
    case EK_ADD:
    case EK_SUB:
    case EK_MUL:
    case EK_DIV: AppendIo(leaf->d.math.dest, IOT_GENERAL); return true;
    case EK_READ_ADC: AppendIo(leaf->d.readAdc.name, IOT_ADC_IN); return true;
    case EK_SET_PWM: AppendIo(leaf->d.setPwm.name, IOT_PWM_OUT); return true;
    case EK_UART_RECV: AppendIo(leaf->d.uart.name, IOT_UART_RX); return true;
    case EK_UART_SEND: AppendIo(leaf->d.uart.name, IOT_UART_TX); return true;
    case EK_FORMATTED_STRING:
        if (leaf->d.formattedString.var[0]) AppendIo(leaf->d.formattedString.var, IOT_UART_TX);
        return true;
    case EK_SHIFT_REGISTER: AppendShiftRegisterStages(leaf->d.shiftRegister); return true;
    case EK_LOOK_UP_TABLE: AppendIo(leaf->d.lookUpTable.dest, IOT_GENERAL); return true;
    case EK_PIECEWISE_LINEAR: AppendIo(leaf->d.piecewiseLinear.dest, IOT_GENERAL); return true;
    case EK_PLACEHOLDER:
    case EK_COMMENT:
    case EK_RES:
    case EK_OSR:
    case EK_OSF:
    case EK_EQU:
    case EK_NEQ:
    case EK_GRT:
    case EK_GEQ:
    case EK_LES:
    case EK_LEQ:
    case EK_SHORT:
    case EK_OPEN:
    case EK_MASTER_RELAY:
    case EK_PERSIST: return true;
    case EK_SERIES:
    case EK_PARALLEL: break;
    }
    InternalError(249, "iolist");
}

bool ExtractNamesFromCircuit(int32_t kind, void *element) {
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        Circuit *c = static_cast<Circuit *>(element);
        for (int i = 0; i < c->count; i++) {
            if (!ExtractNamesFromCircuit(c->slots[i].kind, c->slots[i].element)) return false;
        }
        return true;
    }
    if (!IsLeafKind(kind)) InternalError(249, "iolist");
    return ExtractNamesFromLeaf(ElementKind(kind), static_cast<LeafElement *>(element));
}

int CompareIo(const void *av, const void *bv) {
    const IoEntry *a = static_cast<const IoEntry *>(av);
    const IoEntry *b = static_cast<const IoEntry *>(bv);
    if (a->type != b->type) return a->type - b->type;
    if (a->pin == 0 && b->pin != 0) return 1;
    if (b->pin == 0 && a->pin != 0) return -1;
    return strcmp(a->name, b->name);
}

static bool HasPin(IoType type) {
    return type == IOT_DIGITAL_IN || type == IOT_DIGITAL_OUT || type == IOT_ADC_IN;
}

// Remembered pins match by name alone, whatever type they were remembered with.
static void RestorePins() {
    for (int i = 0; i < Prog.io.count; i++) {
        IoEntry &e = Prog.io.entries[i];
        if (!HasPin(e.type)) continue;
        for (int j = 0; j < IoSeenPreviouslyCount; j++) {
            if (strcmp(IoSeenPreviously[j].name, e.name) == 0) {
                e.pin = IoSeenPreviously[j].pin;
                break;
            }
        }
    }
}

int GenerateIoList(int which) {
    NameField wanted = "";
    if (which >= 0 && which < Prog.io.count) CopyName(wanted, Prog.io.entries[which].name);
    if (IoSeenPreviouslyCount > IO_SEEN_PREVIOUSLY_KEPT) IoSeenPreviouslyCount = 0;
    for (int i = 0; i < Prog.io.count; i++) {
        const IoEntry &e = Prog.io.entries[i];
        AppendIoSeenPreviously(e.name, e.type, e.pin);
    }
    Prog.io.count = 0;
    for (int i = 0; i < Prog.numRungs; i++) {
        if (!ExtractNamesFromCircuit(EK_SERIES, Prog.rungs[i])) return IO_LIST_REFUSED;
    }
    RestorePins();
    qsort(Prog.io.entries, size_t(Prog.io.count), sizeof(IoEntry), CompareIo);
    if (which < 0) return -1;
    for (int i = 0; i < Prog.io.count; i++) {
        if (strcmp(Prog.io.entries[i].name, wanted) == 0) return i;
    }
    return -1;
}
