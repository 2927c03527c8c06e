#!/usr/bin/env bash
# Prints how long a whole run takes, from the keys to the end, and the peak memory of
# kwikup and of the programs it runs, for a file of each size given (bytes), with the
# keyboard a pipe and no screen. The run includes the job run's two-second pause.
#   bench/jobrun.sh [path/to/bin] [size ...]
set -euo pipefail

bin=$(readlink -f "${1:-$(dirname "$0")/../build/bin}")
shift || true
sizes=("${@:-10000 1296420}")
station=$(mktemp -d)
trap 'rm -rf "$station"' EXIT
cd "$station"

for size in ${sizes[@]}; do
    printf '@@top\r\nSB OLD\r\n%%O %%p/%%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n' >format.def
    head -c "$size" /dev/urandom >tool.zip
    start=$(date +%s%N)
    # The peak resident size that time reports is the largest of kwikup and its children;
    # the shell's time gives the processor time of them all, to the millisecond.
    TIMEFORMAT='%3U %3S'
    { time (printf 'xSB ALL@EU\rtool.zip\rA test\r' |
        setsid env COMSPEC="$bin/command" PATH="$bin:$PATH" /usr/bin/time -f '%M' -o peak "$bin/kwikup" >/dev/null 2>&1); } 2>cpu
    end=$(date +%s%N)
    [[ -s tsthost.in ]] || { echo "no tsthost.in for $size bytes" >&2; exit 1; }
    read -r user system <cpu
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%d", (u + s) * 1000 }')
    echo "file of $size bytes: $(((end - start) / 1000000)) ms in all (the two-second pause, 36 ticks, is 1977 ms of it)," \
         "processor time ${cpu} ms (kwikup and the programs it ran, the pause with the keyboard a pipe included)," \
         "tsthost.in $(stat -c %s tsthost.in) bytes, peak RSS $(tail -1 peak) KiB"
    rm -f tsthost.in peak cpu
done
