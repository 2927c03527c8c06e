#!/usr/bin/env bash
# Prints the time and peak memory of 7plus encoding and decoding the largest files that
# `-sb 6000` (255 parts of 82 lines) and `-s 512` (255 parts of 512 lines) allow, in an
# empty directory, with the batch's template. The median of the runs is given.
#   bench/encoder.sh [path/to/7plus] [runs]
set -euo pipefail

program=$(readlink -f "${1:-$(dirname "$0")/../build/bin/7plus}")
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '@@top\r\nSP DL1ABC @ DB0XYZ\r\n%%O %%p/%%q   <KWIKUP\r\n\r\n@@bottom\r\nfooter 1\r\nfooter 2\r\n/EX\r\n' >format.def

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Runs the command `runs` times; prints the median wall time in ms and the largest peak RSS.
measure() {
    local times=() peak=0
    for _ in $(seq "$runs"); do
        local start end rss
        start=$(date +%s%N)
        rss=$( { /usr/bin/time -f '%M' "$@" >/dev/null; } 2>&1 | tail -1)
        end=$(date +%s%N)
        times+=($(((end - start) / 1000000)))
        ((rss > peak)) && peak=$rss
    done
    echo "$(printf '%s\n' "${times[@]}" | median) ms, peak RSS ${peak} KiB"
}

case_() {
    local label=$1 size=$2 upload=$3
    shift 3
    head -c "$size" /dev/urandom >DATA.BIN
    cp DATA.BIN original
    echo "$label: $size bytes"
    echo "  encode $*: $(measure "$program" DATA.BIN "$@")"
    mv DATA.BIN input
    echo "  decode $upload ($(stat -c %s "$upload") bytes): $(measure "$program" "$upload")"
    cmp -s DATA.BIN original || { echo "  decoded file differs" >&2; exit 1; }
    rm -f DATA.BIN input original "$upload"
}

echo "program: $program"
case_ "-sb 6000, 255 parts of 82 lines" 1296420 DATA.upl -sb 6000 -tb -j -k
case_ "-s 512, 255 parts of 512 lines" 8094720 DATA.upl -s 512 -tb -j -k
