#!/usr/bin/env bash
# Prints how long a whole scripted run takes (kwikup --to --file, no screen and no pause)
# for a file of each size given (bytes), the median of `runs` runs, beside the encoder
# alone on the same file with the batch's options, and the peak memory of kwikup and the
# programs it runs.
#   bench/scripted.sh [-r runs] [path/to/bin [size ...]]
set -euo pipefail

runs=11
while getopts "r:" option; do
    case $option in
    r) runs=$OPTARG ;;
    *) echo "usage: $0 [-r runs] [bin] [size ...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [[ $# -gt 0 ]]; then
    bin=$(readlink -f "$1")
    shift
else
    # Without a directory named, the release build in build-release is made first.
    source "$(dirname "$0")/release-build.sh"
    bin=$(releaseBuild kwikup command 7plus)
fi
sizes=("${@:-1048576}")
[[ -x /usr/bin/time ]] || { echo "$0: needs GNU time (Debian package time)" >&2; exit 2; }
station=$(mktemp -d)
trap 'rm -rf "$station"' EXIT
cd "$station"
export COMSPEC="$bin/command" PATH="$bin:$PATH"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Wall time of one run of the command in ms, with the shell's own clock.
time_once() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 </dev/null
    awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN {printf "%.2f\n", (e - s) * 1000}'
}

"$bin/kwikup" --configure "Please send ERR.files to QZ0XWV@DB0ABC" "Best 73's"
for size in "${sizes[@]}"; do
    head -c "$size" /dev/urandom >tool.zip
    run=$(for _ in $(seq "$runs"); do time_once "$bin/kwikup" --to "SB ALL@EU" --file tool.zip --description "A test"; done | median)
    [[ -s tsthost.in ]] || { echo "no tsthost.in for $size bytes" >&2; exit 1; }
    encoder=$(for _ in $(seq "$runs"); do rm -f tool.upl; time_once "$bin/7plus" tool.zip -sb 6000 -tb format.def -j -k; done | median)
    rm -f tool.upl
    # The peak resident size that time reports is the largest of kwikup and its children.
    /usr/bin/time -o peak -f '%M' "$bin/kwikup" --to "SB ALL@EU" --file tool.zip >/dev/null 2>&1
    peak=$(tail -1 peak)
    echo "file of $size bytes: scripted run $run ms, the encoder alone $encoder ms," \
         "tsthost.in $(stat -c %s tsthost.in) bytes, peak RSS $peak KiB"
done
