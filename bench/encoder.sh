#!/usr/bin/env bash
# Prints a table of the whole-process time and peak memory of 7plus encoding and decoding
# the largest files that `-sb 6000` (255 parts of 82 lines) and `-s 512` (255 parts of 512
# lines) allow, in an empty directory with the batch's template. Beside it, an earlier
# 7plus when one is given, and `cat` of the upload file into a new file: that reads and
# writes at least the bytes either direction reads and writes, and is the floor.
#
# The programs are run in turn, `runs` times each, and the median time is given: on a
# machine that others share, that keeps a burst of their work from favouring one program.
# Every output file is removed before its run, as the batch leaves none behind. Peak
# memory is the median of three runs under GNU time.
#   bench/encoder.sh [-r runs] [-e path/to/earlier/7plus] [path/to/7plus]
set -euo pipefail

runs=11
earlier=""
while getopts "r:e:" option; do
    case $option in
    r) runs=$OPTARG ;;
    e) earlier=$(readlink -f "$OPTARG") ;;
    *) echo "usage: $0 [-r runs] [-e earlier-7plus] [7plus]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
program=$(readlink -f "${1:-$(dirname "$0")/../build-release/bin/7plus}")
[[ -x /usr/bin/time ]] || { echo "$0: needs GNU time (Debian package time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '@@top\r\nSP DL1ABC @ DB0XYZ\r\n%%O %%p/%%q   <KWIKUP\r\n\r\n@@bottom\r\nfooter 1\r\nfooter 2\r\n/EX\r\n' >format.def

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The programs of a direction, by label: what runs, where its standard output goes and the
# file it makes.
labels=()
declare -A command stdout output

# Wall time of one run in ms, with the shell's own clock, so that nothing else is counted.
time_once() {
    local label=$1 start end
    eval "set -- ${command[$label]}"
    rm -f "${output[$label]}"
    start=$EPOCHREALTIME
    "$@" >"${stdout[$label]}"
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN {printf "%.2f\n", (e - s) * 1000}'
}

peak_once() {
    local label=$1
    eval "set -- ${command[$label]}"
    rm -f "${output[$label]}"
    { /usr/bin/time -f '%M' "$@" >"${stdout[$label]}"; } 2>&1 | tail -1
}

run_once() {
    local label=$1
    eval "set -- ${command[$label]}"
    rm -f "${output[$label]}"
    "$@" >"${stdout[$label]}"
}

# Prints the table rows of one direction of one case.
measure() {
    local case_label=$1 direction=$2 bytes=$3
    declare -A times
    for label in "${labels[@]}"; do times[$label]=""; done
    for _ in $(seq "$runs"); do
        for label in "${labels[@]}"; do times[$label]+="$(time_once "$label") "; done
    done
    for label in "${labels[@]}"; do
        local ms kib
        ms=$(printf '%s\n' ${times[$label]} | median)
        kib=$(for _ in 1 2 3; do peak_once "$label"; done | median)
        printf '%-26s %-7s %9s  %-9s %9s %9s\n' "$case_label" "$direction" "$bytes" "$label" "$ms" "$kib"
        case_label="" direction="" bytes=""
    done
}

case_() {
    local label=$1 size=$2
    shift 2
    head -c "$size" /dev/urandom >DATA.BIN
    cp DATA.BIN original

    labels=(7plus)
    command[7plus]="'$program' DATA.BIN $*"
    stdout[7plus]=/dev/null
    output[7plus]=DATA.upl
    if [[ -n $earlier ]]; then
        labels+=(earlier)
        command[earlier]="'$earlier' DATA.BIN $*"
        stdout[earlier]=/dev/null
        output[earlier]=DATA.upl
        run_once earlier
        mv DATA.upl earlier.upl
    fi
    labels+=("cat floor")
    command["cat floor"]="cat DATA.upl"
    stdout["cat floor"]=floor.out
    output["cat floor"]=floor.out
    run_once 7plus
    if [[ -n $earlier ]] && ! cmp -s DATA.upl earlier.upl; then
        echo "$label: the earlier 7plus writes another upload file" >&2
        exit 1
    fi
    cp DATA.upl upload
    measure "$label" encode "$size"

    cp upload DATA.upl
    rm DATA.BIN
    command[7plus]="'$program' DATA.upl"
    output[7plus]=DATA.BIN
    if [[ -n $earlier ]]; then
        command[earlier]="'$earlier' DATA.upl"
        output[earlier]=DATA.BIN
    fi
    run_once 7plus
    cmp -s DATA.BIN original || { echo "$label: the decoded file differs" >&2; exit 1; }
    measure "" decode "$(stat -c %s DATA.upl)"
    rm -f DATA.BIN DATA.upl original upload earlier.upl floor.out
}

echo "7plus:   $program"
[[ -n $earlier ]] && echo "earlier: $earlier"
echo "medians of $runs runs in turn; peak RSS the median of 3 runs"
printf '%-26s %-7s %9s  %-9s %9s %9s\n' case what bytes program ms "RSS KiB"
case_ "-sb 6000 (255 x 82 lines)" 1296420 -sb 6000 -tb -j -k
case_ "-s 512 (255 x 512 lines)" 8094720 -s 512 -tb -j -k
