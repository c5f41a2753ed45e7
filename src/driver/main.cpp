// Entry point of varnel_compiler: varnel_compiler src.ld [dest.c]
#include "compilation/compilation.h"
#include "driver/driver.h"

#include <cstdio>

// The process ends as soon as the run is over, so the compilation is left to it: releasing a
// big program record by record took a sixth of the whole run. The pointer stays reachable,
// so leak checkers do not count it.
static Compilation *compilation;

int main(int argc, char **argv) {
    compilation = new Compilation;
    return RunDriverOn(*compilation, argc, argv, stdout);
}
