#!/bin/sh
# The simulator benchmark's C harness (bench/sim_bench.cpp) for a program with more names
# than the I/O list keeps (512): generated, compiled by varnel_compiler, the harness written
# and linked with the C file by cc, and both sides of the benchmark run briefly.
#
#   harness.sh GEN_PROGRAM SIM_BENCH VARNEL_COMPILER WORK
set -eu
gen=$1 bench=$2 compiler=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$gen" 3000 1 --constant-divisors >big.ld
"$compiler" big.ld big.c >compiler.log
printf 'typedef signed short SWORD;\ntypedef unsigned char BOOL;\n' >ladder.h
"$bench" big.ld harness >main.c
cc -O2 -I. -o big big.c main.c
./big 0.02 >c.out
"$bench" big.ld run 0.02 >sim.out
test -s c.out && test -s sim.out
