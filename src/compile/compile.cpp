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

CompileErrorCode PeripheralRefusal(const McuInfo &target, PeripheralUse use) {
    if (use.uart && target.uartRxPin == 0) return CE_UART_UNSUPPORTED;
    if (use.pwm && target.pwmPin == 0) return CE_PWM_UNSUPPORTED;
    return CE_NONE;
}

// Generation, then the target's refusal of the program's peripherals.
static bool GenerateAndCheck(Compilation &c) {
    if (!GenerateForTarget(c)) return false;
    CompileErrorCode refusal = PeripheralRefusal(c.target, PeripheralsUsed(c.prog));
    if (refusal == CE_NONE) return true;
    Error(c.diag, refusal, NO_OPERAND);
    return false;
}

bool CompileProgram(Compilation &c, const char *path) {
    return GenerateAndCheck(c) && CompileAnsiC(c, path);
}

bool CompileProgramToText(Compilation &c, TextOut &out) {
    return GenerateAndCheck(c) && GenerateCFile(c, out);
}
