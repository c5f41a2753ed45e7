// Entry point of varnel_compiler: varnel_compiler src.ld [dest.c]
#include "driver/driver.h"

#include <cstdio>

int main(int argc, char **argv) { return RunDriver(argc, argv, stdout); }
