#!/usr/bin/env bash
# Compile-time benchmark of varnel_compiler on generated ladder programs.
#
# Builds the generator and the floor program in a scratch folder, generates one program per
# size, and times the compiler against the floor (which only reads the .ld file and writes
# a file as big as the C file), so the ratio shows what compiling costs over bare I/O.
# Prints a Markdown table; exits nonzero when the compiler rejects a generated program (or,
# with --before, when the two compilers write different C files).
#
#   bench/run.sh [--sizes 150,1000,...] [--quick] [--runs N] [--warmup N] [--seed S]
#                [--before OLD_COMPILER] [COMPILER]
#
# COMPILER defaults to $VARNEL_COMPILER, then build/varnel_compiler (built when missing).
# --quick (for CI: seconds) takes 3 runs after 1 warm-up; the default is 10 after 3.
# --before times an earlier compiler in the same runs, for a before-and-after table on one
# machine state, and says whether both wrote the same C file.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sizes=150,1000,10000,50000,200000
runs=10
warmup=3
seed=1
compiler=${VARNEL_COMPILER:-}
before=

usage() { sed -n '2,17s/^# \{0,1\}//p' "$0"; exit "${1:-0}"; }

while [ $# -gt 0 ]; do
    case $1 in
        --sizes) sizes=$2; shift 2 ;;
        --sizes=*) sizes=${1#*=}; shift ;;
        --quick) runs=3; warmup=1; shift ;;
        --runs) runs=$2; shift 2 ;;
        --warmup) warmup=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --before) before=$2; shift 2 ;;
        --before=*) before=${1#*=}; shift ;;
        -h|--help) usage ;;
        -*) echo "run.sh: unknown option $1" >&2; usage 2 >&2 ;;
        *) compiler=$1; shift ;;
    esac
done

if [ -z "$compiler" ]; then
    compiler=$root/build/varnel_compiler
    if [ ! -x "$compiler" ]; then
        echo "Building $compiler ..." >&2
        cmake -S "$root" -B "$root/build" >/dev/null
        cmake --build "$root/build" -j --target varnel_compiler >/dev/null
    fi
fi
[ -x "$compiler" ] || { echo "run.sh: no compiler at $compiler" >&2; exit 1; }
compiler=$(cd "$(dirname "$compiler")" && pwd)/$(basename "$compiler")
if [ -n "$before" ]; then
    [ -x "$before" ] || { echo "run.sh: no compiler at $before" >&2; exit 1; }
    before=$(cd "$(dirname "$before")" && pwd)/$(basename "$before")
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

g++ -O2 -std=c++17 -o "$work/gen_program" "$root/bench/gen_program.cpp"
g++ -O2 -std=c++17 -static -o "$work/floor" "$root/bench/floor.cpp"

have_hyperfine=0
command -v hyperfine >/dev/null 2>&1 && have_hyperfine=1
have_time=0
[ -x /usr/bin/time ] && have_time=1

# Median wall time in seconds of a command run $runs times after $warmup warm-ups, for
# machines without hyperfine. Output goes to /dev/null as hyperfine would send it.
loop_median() {
    local i t0 t1
    for ((i = 0; i < warmup; i++)); do "$@" >/dev/null; done
    for ((i = 0; i < runs; i++)); do
        # EPOCHREALTIME (bash 5) reads the clock without forking a date process.
        t0=${EPOCHREALTIME/[.,]/}
        "$@" >/dev/null
        t1=${EPOCHREALTIME/[.,]/}
        echo $((t1 - t0))
    done | sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.6f\n", m / 1e6 }'
}

# Peak resident memory of one run, in KiB.
peak_kib() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

human_bytes() {
    awk -v b="$1" 'BEGIN { if (b >= 1048576) printf "%.1f MiB", b / 1048576; else if (b >= 1024) printf "%.1f KiB", b / 1024; else printf "%d B", b }'
}

ms() { awk -v s="$1" 'BEGIN { printf "%.2f ms", s * 1000 }'; }

if [ "$have_time" = 0 ]; then
    echo "Peak memory unavailable: /usr/bin/time is missing (Debian package 'time')." >&2
fi
if [ "$have_hyperfine" = 0 ]; then
    echo "hyperfine not found: timing with a plain loop of $runs runs." >&2
fi

rows=()
failed=0
IFS=, read -r -a size_list <<<"$sizes"
for n in "${size_list[@]}"; do
    src=$work/gen_$n.ld
    out=$work/gen_$n.c
    "$work/gen_program" "$n" "$seed" >"$src"

    # One checked run first: a generated program must compile.
    if ! "$compiler" "$src" "$out" >"$work/log_$n.txt"; then
        echo "run.sh: the compiler failed on the generated program of $n elements (seed $seed):" >&2
        tail -n 5 "$work/log_$n.txt" >&2
        failed=1
        continue
    fi
    same=
    if [ -n "$before" ]; then
        if ! "$before" "$src" "$work/before_$n.c" >"$work/log_before_$n.txt"; then
            echo "run.sh: the earlier compiler failed on the generated program of $n elements (seed $seed):" >&2
            tail -n 5 "$work/log_before_$n.txt" >&2
            failed=1
            continue
        fi
        same=$(cmp -s "$out" "$work/before_$n.c" && echo yes || echo NO)
        if [ "$same" = NO ]; then
            echo "run.sh: the two compilers wrote different C files for $n elements (seed $seed)" >&2
            failed=1
        fi
    fi
    in_bytes=$(stat -c %s "$src")
    out_bytes=$(stat -c %s "$out")
    floor_out=$work/floor_$n.c

    echo "Timing $n elements ..." >&2
    if [ "$have_hyperfine" = 1 ]; then
        # -N runs the commands without a shell, which would dwarf the smallest sizes.
        commands=("$(printf '%q ' "$compiler" "$src" "$out")"
                  "$(printf '%q ' "$work/floor" "$src" "$floor_out" "$out_bytes")")
        [ -n "$before" ] && commands+=("$(printf '%q ' "$before" "$src" "$work/before_$n.c")")
        hyperfine -N --style none --warmup "$warmup" --runs "$runs" --export-json "$work/t_$n.json" \
            "${commands[@]}" >/dev/null 2>"$work/hyperfine_$n.txt" || { cat "$work/hyperfine_$n.txt" >&2; exit 1; }
        mapfile -t medians < <(grep -o '"median": *[-+.0-9eE]*' "$work/t_$n.json" | sed 's/.*: *//')
    else
        medians=("$(loop_median "$compiler" "$src" "$out")"
                 "$(loop_median "$work/floor" "$src" "$floor_out" "$out_bytes")")
        [ -n "$before" ] && medians+=("$(loop_median "$before" "$src" "$work/before_$n.c")")
    fi
    t_compiler=${medians[0]}
    t_floor=${medians[1]}

    peak="unavailable"
    before_peak="unavailable"
    if [ "$have_time" = 1 ]; then
        peak=$(human_bytes $(($(peak_kib "$compiler" "$src" "$out") * 1024)))
        [ -n "$before" ] && before_peak=$(human_bytes $(($(peak_kib "$before" "$src" "$work/before_$n.c") * 1024)))
    fi

    ratio=$(awk -v a="$t_compiler" -v b="$t_floor" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
    per_element=$(awk -v s="$t_compiler" -v n="$n" 'BEGIN { printf "%.2f µs", s * 1e6 / n }')
    row="| gen_$n.ld (seed $seed) | $n | $(human_bytes "$in_bytes") | $(human_bytes "$out_bytes") |"
    if [ -n "$before" ]; then
        t_before=${medians[2]}
        before_ratio=$(awk -v a="$t_before" -v b="$t_floor" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
        row+=" $(ms "$t_floor") | $(ms "$t_before") | ${before_ratio}x | $before_peak | $(ms "$t_compiler") | ${ratio}x | $peak | $per_element | $same |"
    else
        row+=" $(ms "$t_compiler") | $(ms "$t_floor") | ${ratio}x | $peak | $per_element |"
    fi
    rows+=("$row")
done

echo
timer=$([ "$have_hyperfine" = 1 ] && echo hyperfine || echo "a shell loop")
echo "Compiler: $compiler; medians of $runs runs after $warmup warm-up run(s), timed with $timer."
if [ -n "$before" ]; then
    echo "Before: $before, timed in the same runs."
    echo
    echo "| program | elements | input size | output size | floor median | before: median | before: ratio | before: peak memory | compiler median | ratio | peak memory (compiler) | time per element | same C file |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"
else
    echo
    echo "| program | elements | input size | output size | compiler median | floor median | ratio | peak memory (compiler) | time per element |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
fi
for row in "${rows[@]}"; do echo "$row"; done
exit "$failed"
