// The compile stage. Whatever target the project file named, or none, every compilation runs
// against one catalogue record as an ANSI C target, with a 50 ms cycle; the peripheral
// checks run after the whole intermediate code was generated, so a compile error in any rung
// is reported before them.
#include "compile/compile.h"

#include "backend/ansic.h"
#include "compilation/compilation.h"
#include "rungs/rungs.h"

void ForceTarget(Compilation &c) {
    c.target = SupportedMcus[FORCED_MCU_INDEX];
    c.target.targetKind = TK_ANSI_C;
    c.cycleTime = FORCED_CYCLE_TIME;
}

bool GenerateForTarget(Compilation &c) {
    ForceTarget(c);
    return GenerateIntermediateCode(c);
}

// Generation, then the target's refusals: only one message, the UART one first.
static bool GenerateAndCheck(Compilation &c) {
    if (!GenerateForTarget(c)) return false;
    PeripheralUse use = PeripheralsUsed(c.prog);
    if (use.uart && c.target.uartRxPin == 0) {
        Error(c.diag, "UART function used but not supported for this micro.");
        return false;
    }
    if (use.pwm && c.target.pwmPin == 0) {
        Error(c.diag, "PWM function used but not supported for this micro.");
        return false;
    }
    return true;
}

bool CompileProgram(Compilation &c, const char *path) {
    return GenerateAndCheck(c) && CompileAnsiC(c, path);
}

bool CompileProgramToText(Compilation &c, TextOut &out) {
    return GenerateAndCheck(c) && GenerateCFile(c, out);
}
