#!/usr/bin/env bash
# Prints a table of the whole-process time and peak memory of 7plus in every mode: encoding
# the largest file the format holds (255 parts of 512 lines, 8,094,720 bytes) into part files
# (-s, -sb, -sp, with templates -tb), into one upload file (-j, and the batch's -tb -j -k),
# and the largest file that `-sb 6000` allows (255 parts of 82 lines); decoding each result
# (part files, the upload file) and extracting the parts from the upload as from a mail
# capture (-x); and the recovery road on the largest file (-sysop, correction files made
# and applied, parts sent again). Beside it, an earlier 7plus when one is given, and `cat`
# of the run's input into a new file: that reads and writes at least the bytes the run
# reads or writes, and is the floor on this machine.
#
# The programs are run in turn, `runs` times each, and the median time is given: on a
# machine that others share, that keeps a burst of their work from favouring one program.
# Every output file is removed before its run. Peak memory is the median of three runs
# under GNU time.
#
# Without a program named, the release build in build-release is made first (CMake, Ninja):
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
[[ -x /usr/bin/time ]] || { echo "$0: needs GNU time (Debian package time)" >&2; exit 2; }
if [[ $# -gt 0 ]]; then
    program=$(readlink -f "$1")
else
    source "$(dirname "$0")/release-build.sh"
    program=$(releaseBuild 7plus)/7plus
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '@@top\r\nSP DL1ABC @ DB0XYZ\r\n%%O %%p/%%q   <KWIKUP\r\n\r\n@@bottom\r\nfooter 1\r\nfooter 2\r\n/EX\r\n' >format.def

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The programs of one row group, by label: the command and the files it makes, removed
# before each of its runs. `prepare` runs before each run too, untimed: it puts back what a
# run of the group uses up.
labels=()
declare -A command outputs stdout
prepare=":"

time_once() {
    local label=$1 start end
    eval "set -- ${command[$label]}"
    eval "rm -f ${outputs[$label]}"
    eval "$prepare"
    start=$EPOCHREALTIME
    "$@" >"${stdout[$label]}" 2>/dev/null || true
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN {printf "%.1f\n", (e - s) * 1000}'
}

peak_once() {
    local label=$1
    eval "set -- ${command[$label]}"
    eval "rm -f ${outputs[$label]}"
    eval "$prepare"
    /usr/bin/time -o peak.out -f '%M' "$@" >"${stdout[$label]}" 2>/dev/null || true
    tail -1 peak.out
}

# Prints the rows of one direction of one case.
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
        printf '%-24s %-7s %9s  %-9s %8s %9s\n' "$case_label" "$direction" "$bytes" "$label" "$ms" "$kib"
        case_label="" direction="" bytes=""
    done
}

# The rows of one direction: ours, the earlier program with the same words, the floor.
direction() {
    local case_label=$1 what=$2 bytes=$3 words=$4 made=$5
    labels=(7plus)
    command[7plus]="'$program' $words"
    outputs[7plus]=$made
    stdout[7plus]=/dev/null
    if [[ -n $earlier ]]; then
        labels+=(earlier)
        command[earlier]="'$earlier' $words"
        outputs[earlier]=$made
        stdout[earlier]=/dev/null
    fi
    labels+=("cat floor")
    command["cat floor"]="cat $encoded"
    outputs["cat floor"]=floor.out
    stdout["cat floor"]=floor.out
    measure "$case_label" "$what" "$bytes"
}

# Checks that the earlier program makes the same files of `words` as ours.
same_as_earlier() {
    local words=$1 made=$2 file
    [[ -n $earlier ]] || return 0
    mkdir -p theirs
    (cd theirs && cp ../format.def . && for file in $inputs; do cp "../$file" .; done &&
        eval "rm -f $made" && eval "'$earlier' $words" >/dev/null)
    for file in $(eval "ls $made"); do
        cmp -s "$file" "theirs/$file" || { echo "$words: the earlier 7plus writes another $file" >&2; exit 1; }
    done
    rm -rf theirs
}

# One mode: encodes DATA.BIN of `size` random bytes with `options`, then decodes the result
# (and, for an upload file, extracts its parts as from a capture).
case_() {
    local label=$1 size=$2 options=$3 made
    head -c "$size" /dev/urandom >DATA.BIN
    cp DATA.BIN original
    if [[ $options == *-j* ]]; then made="DATA.upl"; else made="data.p[0-9a-f][0-9a-f]"; fi
    inputs=DATA.BIN
    run_once_words "DATA.BIN $options" "$made"
    encoded=$(eval "echo $made")
    same_as_earlier "DATA.BIN $options" "$made"
    direction "$label" encode "$size" "DATA.BIN $options" "$made"

    rm DATA.BIN
    local source
    if [[ $made == DATA.upl ]]; then source=DATA.upl; else source=data; fi
    run_once_words "$source" "DATA.BIN"
    cmp -s DATA.BIN original || { echo "$label: the decoded file differs" >&2; exit 1; }
    direction "" decode "$(cat $encoded | wc -c)" "$source" "DATA.BIN"
    if [[ $made == DATA.upl ]]; then
        run_once_words "DATA.upl -x" "data.p[0-9a-f][0-9a-f] data.7pl"
        direction "" "-x" "$(stat -c %s DATA.upl)" "DATA.upl -x" "data.p[0-9a-f][0-9a-f] data.7pl"
    fi
    eval "rm -f DATA.BIN original floor.out data.* $made"
}

run_once_words() {
    local words=$1 made=$2
    eval "rm -f $made"
    eval "'$program' $words" >/dev/null 2>&1 || true
}

# The recovery road on the largest file in part files: the receiver lacks two parts and
# decodes with -sysop; the sender makes correction files from the error report; the
# receiver applies them, or fills the gaps from the two parts sent again instead.
recovery_() {
    local size=$1 corrections="data.cor data.c[0-9a-f][0-9a-f]"
    mkdir snd rcv
    head -c "$size" /dev/urandom >snd/DATA.BIN
    (cd snd && "$program" DATA.BIN -s 512 >/dev/null 2>&1)
    cp snd/data.p* rcv/
    rm rcv/data.p05 rcv/data.p77

    cd rcv
    encoded="data.p[0-9a-f][0-9a-f]"
    direction "recovery, 2 parts lost" "-sysop" "$(cat data.p* | wc -c)" "data -sysop" "data.7mf data.7ix data.err"
    run_once_words "data -sysop" "data.7mf data.7ix data.err"
    mkdir kept
    cp data.7mf data.7ix kept/
    cp data.err ../snd/

    cd ../snd
    run_once_words "data.err" "$corrections"
    encoded=$corrections
    direction "" "err>cor" "$(cat $corrections | wc -c)" "data.err" "$corrections"
    cp $corrections ../rcv/

    cd ../rcv
    prepare="cp kept/data.7mf kept/data.7ix ."
    direction "" "cor" "$(cat $corrections | wc -c)" "data.cor" "DATA.BIN"
    cmp -s DATA.BIN ../snd/DATA.BIN || { echo "recovery: the corrected file differs" >&2; exit 1; }
    eval "rm -f $corrections"
    cp ../snd/data.p05 ../snd/data.p77 .
    encoded="data.p05 data.p77"
    direction "" "re-sent" "$(cat data.p05 data.p77 | wc -c)" "data" "DATA.BIN"
    cmp -s DATA.BIN ../snd/DATA.BIN || { echo "recovery: the refilled file differs" >&2; exit 1; }
    prepare=":"
    cd ..
    rm -rf snd rcv
}

largest=8094720
echo "7plus:   $program"
[[ -n $earlier ]] && echo "earlier: $earlier"
echo "medians of $runs runs in turn, ms; peak RSS the median of 3 runs"
printf '%-24s %-7s %9s  %-9s %8s %9s\n' case what bytes program ms "RSS KiB"
case_ "-s 512" $largest "-s 512"
case_ "-sb 36500" $largest "-sb 36500"
case_ "-sp 255" $largest "-sp 255"
case_ "-s 512 -tb" $largest "-s 512 -tb"
case_ "-s 512 -j" $largest "-s 512 -j"
case_ "-s 512 -tb -j -k" $largest "-s 512 -tb -j -k"
case_ "-sb 6000 -tb -j -k" 1296420 "-sb 6000 -tb -j -k"
recovery_ $largest
