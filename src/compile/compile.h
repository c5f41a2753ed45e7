// The compile stage: fixes the target and the cycle time, has the rungs translated into
// intermediate code, refuses programs that need peripherals the target lacks, and has the C
// file written.
#pragma once

#include "base/compile_errors.h"
#include "base/textout.h"
#include "model/circuit.h"
#include "model/rules.h"

struct Compilation;

// Fixes the compilation's target (the catalogue's forced record, as an ANSI C target) and
// cycle time. The program keeps what its file said.
void ForceTarget(Compilation &c);
// ForceTarget, then the intermediate code of every rung, without the target's refusals (a
// simulator runs programs that the C target refuses). False after a reported compile error.
bool GenerateForTarget(Compilation &c);
// The target's refusal of the peripherals a program (or one element) uses, the UART's before
// the PWM's: one code at most, CE_NONE when the target has them.
CompileErrorCode PeripheralRefusal(const McuInfo &target, PeripheralUse use);
// The whole stage: true when the C file was written at path.
bool CompileProgram(Compilation &c, const char *path);
// The whole stage with the C file's bytes appended to out (held in memory when out has no
// file): the same bytes CompileProgram writes, and the same reports.
bool CompileProgramToText(Compilation &c, TextOut &out);
