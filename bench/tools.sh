#!/usr/bin/env bash
# Benchmark of every varnel tool at scale, side by side with the compiler.
#
# Generates one program per size with bench/gen_program.cpp (--constant-divisors, so that the
# run divides by no zero) and runs on it varnel_compiler, check, lint, io --format json
# --xref, draw -o x.html --trace, kit --host and sim --cycles 1000 (draw reads the first 10
# cycles of sim's trace: a run view of a thousand cycles of a big program is a page no
# browser opens). For each it gives the wall time, the time as a multiple of the compiler's,
# the peak resident memory (/usr/bin/time), the output (standard output, standard error and
# the files it writes), and from the two largest sizes the growth exponent: log(time ratio) /
# log(size ratio), 1 for a linear tool, of the wall time and of the processor time (user and
# system). The time is the least of a tool's runs, which go round the sizes in turn: on a shared
# machine the least is the figure a change of load disturbs least.
#
#   bench/tools.sh [--sizes 10000,200000,1000000] [--quick] [--runs N] [--seed S]
#                  [--only NAME,...] [--goals] [BUILD_DIR]
#
# BUILD_DIR holds varnel and varnel_compiler (default build/, built when missing). NAME is one
# of compiler, check, lint, io, draw, kit, sim (the compiler always runs: it is the yardstick).
# --quick (for CI: a few seconds) takes the sizes 1000,10000 and one run; the default is 3
# runs. The goal columns say whether a tool meets what we ask of it at the largest size:
# growth of the wall time at most 1.05, time at most 4x the compiler's (sim aside, whose time
# is per 1000 cycles), peak memory at most twice its output plus twice the compiler's peak;
# --goals makes the script exit 1 when one is missed. The generated programs grow a little
# faster than their elements (names carry longer numbers): from 200 000 to 1 000 000
# elements the file grows 5.4 times, so a tool linear in its input's bytes shows 1.05.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sizes=10000,200000,1000000
runs=3
seed=1
only=
goals=0
build=

usage() { sed -n '2,28s/^# \{0,1\}//p' "$0"; exit "${1:-0}"; }

while [ $# -gt 0 ]; do
    case $1 in
        --sizes) sizes=$2; shift 2 ;;
        --sizes=*) sizes=${1#*=}; shift ;;
        --quick) sizes=1000,10000; runs=1; shift ;;
        --runs) runs=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --only) only=$2; shift 2 ;;
        --only=*) only=${1#*=}; shift ;;
        --goals) goals=1; shift ;;
        -h|--help) usage ;;
        -*) echo "tools.sh: unknown option $1" >&2; usage 2 >&2 ;;
        *) build=$1; shift ;;
    esac
done

if [ -z "$build" ]; then
    build=$root/build
    if [ ! -x "$build/varnel" ] || [ ! -x "$build/varnel_compiler" ]; then
        echo "Building $build ..." >&2
        cmake -S "$root" -B "$build" >/dev/null
        cmake --build "$build" -j6 --target varnel varnel_compiler >/dev/null
    fi
fi
build=$(cd "$build" && pwd)
varnel=$build/varnel
compiler=$build/varnel_compiler
for b in "$varnel" "$compiler"; do
    [ -x "$b" ] || { echo "tools.sh: no program at $b" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "tools.sh: /usr/bin/time is missing (Debian package 'time')" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-tools.XXXXXX")
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++17 -o "$work/gen_program" "$root/bench/gen_program.cpp"

# The tools in the order they run (sim before draw, which reads sim's trace) and the order
# of the table.
run_order=(compiler check lint io sim draw kit)
table_order=(compiler check lint io draw kit sim)
if [ -n "$only" ]; then
    IFS=, read -r -a picked <<<"compiler,$only"
    selected() { local p; for p in "${picked[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }
    # draw reads the trace that sim writes.
    selected draw && picked+=(sim)
else
    selected() { return 0; }
fi

# Sets argv (the command) and outs (the files and folders it writes) for tool $1 on the
# program of $2 elements; every output lands in $work/out.
tool_command() {
    local src=$work/gen_$2.ld o=$work/out
    case $1 in
        compiler) argv=("$compiler" "$src" "$o/ladder.c"); outs=("$o/ladder.c") ;;
        check) argv=("$varnel" check "$src"); outs=() ;;
        lint) argv=("$varnel" lint "$src"); outs=() ;;
        io) argv=("$varnel" io "$src" --format json --xref); outs=() ;;
        sim) argv=("$varnel" sim "$src" --cycles 1000 --trace "$o/trace.csv"); outs=("$o/trace.csv") ;;
        draw) argv=("$varnel" draw "$src" -o "$o/x.html" --trace "$work/trace_$2.csv"); outs=("$o/x.html") ;;
        kit) argv=("$varnel" kit "$src" --host "$o/kit"); outs=("$o/kit") ;;
        *) echo "tools.sh: unknown tool $1" >&2; exit 2 ;;
    esac
}

# Runs tool $1 once on the program of $2 elements, into an empty output folder. Sets usecs
# (its wall time), cpu (its processor time, user and system, in seconds), kib (its peak
# resident memory) and bytes (its output).
run_once() {
    local t0 t1 rc=0
    tool_command "$1" "$2"
    rm -rf "$work/out" && mkdir "$work/out"
    t0=${EPOCHREALTIME/[.,]/}
    /usr/bin/time -f "%M %U %S" -o "$work/peak" "${argv[@]}" >"$work/out/stdout" 2>"$work/out/stderr" || rc=$?
    t1=${EPOCHREALTIME/[.,]/}
    if [ "$rc" != 0 ]; then
        echo "tools.sh: '${argv[*]}' exited with $rc:" >&2
        tail -n 5 "$work/out/stderr" >&2
        return 1
    fi
    usecs=$((t1 - t0))
    read -r kib user system < <(tail -n 1 "$work/peak")
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
    bytes=$(du -sb "$work/out/stdout" "$work/out/stderr" "${outs[@]}" | awk '{ s += $1 } END { print s }')
    # draw reads the first cycles of sim's trace.
    [ "$1" = sim ] && head -n 11 "$work/out/trace.csv" >"$work/trace_$2.csv"
    return 0
}

human_bytes() {
    awk -v b="$1" 'BEGIN { if (b >= 1073741824) printf "%.2f GiB", b / 1073741824; else if (b >= 1048576) printf "%.1f MiB", b / 1048576; else if (b >= 1024) printf "%.1f KiB", b / 1024; else printf "%d B", b }'
}

human_secs() {
    awk -v s="$1" 'BEGIN { if (s >= 1) printf "%.2f s", s; else printf "%.1f ms", s * 1000 }'
}

declare -A T C M B
IFS=, read -r -a size_list <<<"$sizes"
for n in "${size_list[@]}"; do "$work/gen_program" "$n" "$seed" --constant-divisors >"$work/gen_$n.ld"; done
failed=0
# Each tool's runs go round the sizes, so that a change in the machine's load between runs
# touches every size alike; the least time of a tool's runs at a size is the one least
# disturbed.
for tool in "${run_order[@]}"; do
    selected "$tool" || continue
    for ((i = 0; i < runs; i++)); do
        for n in "${size_list[@]}"; do
            [ "${T[$tool,$n]:-}" = failed ] && continue
            if [ "$tool" = draw ] && [ ! -f "$work/trace_$n.csv" ]; then
                echo "tools.sh: no trace of sim at $n elements for draw to read" >&2
                T[$tool,$n]=failed failed=1
                continue
            fi
            echo "Timing $tool at $n elements, run $((i + 1)) of $runs ..." >&2
            if ! run_once "$tool" "$n"; then
                T[$tool,$n]=failed failed=1
                continue
            fi
            T[$tool,$n]=$(awk -v a="${T[$tool,$n]:-}" -v b="$usecs" 'BEGIN { print (a == "" || b < a ? b : a) }')
            C[$tool,$n]=$(awk -v a="${C[$tool,$n]:-}" -v b="$cpu" 'BEGIN { print (a == "" || b < a ? b : a) }')
            M[$tool,$n]=$(awk -v a="${M[$tool,$n]:-0}" -v b="$kib" 'BEGIN { print (b > a ? b : a) }')
            B[$tool,$n]=$bytes
        done
    done
    for n in "${size_list[@]}"; do
        [ "${T[$tool,$n]:-failed}" = failed ] && unset "T[$tool,$n]" || T[$tool,$n]=$(awk -v u="${T[$tool,$n]}" 'BEGIN { printf "%.6f", u / 1e6 }')
    done
done

count=${#size_list[@]}
large=${size_list[count - 1]}
small=${size_list[0]}
[ "$count" -ge 2 ] && small=${size_list[count - 2]}

echo
echo "$varnel and $compiler on programs of bench/gen_program.cpp (seed $seed); the least time of $runs run(s), the largest peak."
echo "Growth: log(time at $large / time at $small) / log($large / $small), of the wall time (the goal's)"
echo "and of the processor time (user and system, to a hundredth of a second)."
echo
header="| command |"
rule="|---|"
for n in "${size_list[@]}"; do
    header+=" $n: time | x compiler | peak memory | output |"
    rule+="---:|---:|---:|---:|"
done
echo "$header growth | growth (cpu) | goals |"
echo "$rule---:|---:|---|"
for tool in "${table_order[@]}"; do
    selected "$tool" || continue
    [ -n "${T[$tool,$large]:-}" ] || continue
    row="| $tool |"
    for n in "${size_list[@]}"; do
        t=${T[$tool,$n]:-} tc=${T[compiler,$n]:-}
        if [ -z "$t" ]; then row+=" - | - | - | - |"; continue; fi
        times=$(awk -v a="$t" -v b="$tc" 'BEGIN { printf "%.1fx", (b > 0 ? a / b : 0) }')
        row+=" $(human_secs "$t") | $times | $(human_bytes $((M[$tool,$n] * 1024))) | $(human_bytes "${B[$tool,$n]}") |"
    done
    growth=-
    cpuGrowth=-
    verdict=-
    if [ "$small" != "$large" ] && [ -n "${T[$tool,$small]:-}" ]; then
        growth=$(awk -v a="${T[$tool,$small]}" -v b="${T[$tool,$large]}" -v n="$small" -v m="$large" \
            'BEGIN { printf "%.2f", log(b / a) / log(m / n) }')
        cpuGrowth=$(awk -v a="${C[$tool,$small]}" -v b="${C[$tool,$large]}" -v n="$small" -v m="$large" \
            'BEGIN { if (a > 0 && b > 0) printf "%.2f", log(b / a) / log(m / n); else print "-" }')
        verdict=$(awk -v g="$growth" -v t="${T[$tool,$large]}" -v tc="${T[compiler,$large]}" \
            -v mem="${M[$tool,$large]}" -v mc="${M[compiler,$large]}" -v out="${B[$tool,$large]}" -v tool="$tool" '
            BEGIN {
                miss = ""
                if (g > 1.05) miss = miss " growth"
                if (tool != "sim" && t > 4 * tc) miss = miss " time"
                if (mem * 1024 > 2 * out + 2 * mc * 1024) miss = miss " memory"
                print (miss == "" ? "met" : "MISSED:" miss)
            }')
        [ "$tool" = compiler ] && verdict=-
        [ "$goals" = 1 ] && [ "$verdict" != met ] && [ "$verdict" != - ] && failed=1
    fi
    echo "$row $growth | $cpuGrowth | $verdict |"
done
exit "$failed"
