#!/usr/bin/env bash
# Prints the processor time that a piped two-second pause costs: a whole run with the
# keyboard a pipe and no screen, whose interpreter does nothing (/bin/true), so that the
# run is the questions, the job files and the job run's pause of two seconds (36 ticks)
# after the keyboard has ended. A pause that polls an ended keyboard spins for those two
# seconds; one that sleeps costs next to nothing.
#   bench/pipedpause.sh [path/to/bin] [runs]
set -euo pipefail

bin=$(readlink -f "${1:-$(dirname "$0")/../build/bin}")
runs=${2:-3}
station=$(mktemp -d)
trap 'rm -rf "$station"' EXIT
cd "$station"
printf '@@top\r\nSB OLD\r\n%%O %%p/%%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n' >format.def

# perf, where it is there and allowed, gives kwikup's own processor time without its children's.
own=()
if command -v perf >/dev/null && perf stat -e task-clock -o /dev/null true 2>/dev/null; then
    own=(perf stat -x, -e task-clock --no-inherit -o own)
fi

TIMEFORMAT='%3R %3U %3S'
for ((run = 1; run <= runs; run++)); do
    # The shell's time covers the whole pipeline, the two runs of /bin/true among it, to the millisecond.
    { time (printf 'xSB ALL@EU\rtool.zip\rA test\r' |
        setsid env COMSPEC=/bin/true "${own[@]}" "$bin/kwikup" >/dev/null 2>&1); } 2>times
    read -r real user system <times
    line=$(awk -v r="$real" -v u="$user" -v s="$system" \
        'BEGIN { printf "%d ms in all, processor time %d ms (user %d, system %d)", r * 1000, (u + s) * 1000, u * 1000, s * 1000 }')
    if [[ ${#own[@]} -gt 0 ]]; then
        line+=", kwikup itself $(awk -F, '$3 == "task-clock" { printf "%.1f", $1 }' own) ms"
    fi
    echo "run $run: $line"
done
