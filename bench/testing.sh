#!/usr/bin/env bash
# Benchmark of varnel test's loop: what expectations in time, the JUnit report, coverage and
# mutation cost beyond a plain run.
#
# Generates a program per size with bench/gen_program.cpp (--constant-divisors) and a
# stimulus of CYCLES rows that sets its inputs and expects its outputs as the run gives them,
# once as exact values at each row and once as windows that hold (V within 3, V for 1, never
# W in turn), and times varnel test on both, then with --junit and --coverage. Mutation runs every mutant through
# the tests, so its time grows with the mutants times the run: it is timed on the smallest
# size only, with the figures per mutant.
#
#   bench/testing.sh [--sizes 100,1000,10000] [--cycles 2000] [--runs N] [BUILD_DIR]
#
# BUILD_DIR holds varnel (default build/, built when missing). The time is the least of the
# runs (3 by default), of the whole command, with /usr/bin/time's peak resident memory.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sizes=100,1000,10000
cycles=2000
runs=3
build=

usage() { sed -n '2,16s/^# \{0,1\}//p' "$0"; exit "${1:-0}"; }

while [ $# -gt 0 ]; do
    case $1 in
        --sizes) sizes=$2; shift 2 ;;
        --cycles) cycles=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        -h|--help) usage 0 ;;
        -*) echo "bench/testing.sh: unknown option $1" >&2; usage 2 ;;
        *) build=$1; shift ;;
    esac
done
build=${build:-$root/build}
varnel=$build/varnel
if [ ! -x "$varnel" ]; then
    cmake -S "$root" -B "$build" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j --target varnel >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++17 -o "$work/gen_program" "$root/bench/gen_program.cpp"

# The least wall time of the runs and the largest peak, as "SECONDS PEAK_KIB".
measure() {
    local best= peak=0
    for _ in $(seq "$runs"); do
        /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || true
        read -r t m <"$work/time"
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
        [ "$m" -gt "$peak" ] && peak=$m
    done
    echo "$best $peak"
}

# The program's first digital inputs and outputs (at most 8 each), from its I/O list.
names() { "$varnel" io "$1" --format csv | awk -F, -v type="$2" 'NR > 1 && $2 == type && n < 8 { print $1; n++ }'; }

# Three stimuli: the inputs toggled a row a cycle, and the outputs expected as the run gives
# them (varnel sim's trace), once as exact values and once as windows that hold (V within 3,
# V for 1, never W ended by the next row's cell, in turn), so that every expectation passes.
stimuli() {
    local ld=$1 ins outs
    ins=$(names "$ld" input | paste -sd,)
    outs=$(names "$ld" output | paste -sd,)
    awk -v cycles="$cycles" -v ins="$ins" 'BEGIN {
        n = split(ins, in_, ",")
        printf "cycle"; for (i = 1; i <= n; i++) printf ",%s", in_[i]; printf "\n"
        for (c = 0; c < cycles; c++) {
            printf "%d", c; for (i = 1; i <= n; i++) printf ",%d", int(c / i) % 2; printf "\n"
        }
    }' >"$work/in.csv"
    "$varnel" sim "$ld" --stimulus "$work/in.csv" --signals "$outs" --trace "$work/t.csv" >/dev/null
    for form in exact windows; do
        awk -F, -v form="$form" -v outs="$outs" 'NR == FNR { if (FNR > 1) trace[FNR - 2] = $0; next }
            FNR == 1 { n = split(outs, o, ","); printf "%s", $0; for (i = 1; i <= n; i++) printf ",?%s", o[i]; printf "\n"; next }
            {
                c = FNR - 2; split(trace[c], v, ","); printf "%s", $0
                for (i = 1; i <= n; i++) {
                    x = v[i + 1]
                    if (form == "exact") printf ",%s", x
                    else if (c % 3 == 0) printf ",%s within 3", x
                    else if (c % 3 == 1) printf ",%s for 1", x
                    else printf ",never %d", 1 - x
                }
                printf "\n"
            }' "$work/t.csv" "$work/in.csv" >"$work/$form.csv"
    done
}

printf '%-9s %-22s %9s %10s\n' elements run seconds peak_MiB
IFS=, read -r -a size_list <<<"$sizes"
for n in "${size_list[@]}"; do
    "$work/gen_program" "$n" 1 --constant-divisors >"$work/p$n.ld"
    stimuli "$work/p$n.ld"
    for run in exact windows junit coverage; do
        case $run in
            exact) args=("$work/exact.csv") ;;
            windows) args=("$work/windows.csv") ;;
            junit) args=("$work/windows.csv" --junit "$work/r.xml") ;;
            coverage) args=("$work/windows.csv" --coverage "$work/c.info") ;;
        esac
        read -r t m < <(measure "$varnel" test "$work/p$n.ld" "${args[@]}")
        printf '%-9s %-22s %9s %10.1f\n' "$n" "test $run" "$t" "$(awk -v m="$m" 'BEGIN { print m / 1024 }')"
    done
done
n=${size_list[0]}
stimuli "$work/p$n.ld"
read -r t m < <(measure "$varnel" test "$work/p$n.ld" "$work/exact.csv" --mutate)
mutants=$("$varnel" test "$work/p$n.ld" "$work/exact.csv" --mutate | tail -n 1)
printf '%-9s %-22s %9s %10.1f\n' "$n" "test --mutate" "$t" "$(awk -v m="$m" 'BEGIN { print m / 1024 }')"
echo "$mutants"
