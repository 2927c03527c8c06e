#!/usr/bin/env bash
# Prints the time from start to the start screen and the peak memory of kwikup, run in an
# 80 x 25 tmux pane in an empty station directory. The time of a pane that only prints the
# same text is given beside it, as the part that tmux itself takes.
#   bench/startup.sh [path/to/kwikup] [runs]
set -euo pipefail

program=${1:-$(dirname "$0")/../build/bin/kwikup}
program=$(readlink -f "$program")
runs=${2:-20}
station=$(mktemp -d)
socket=kwikup-bench-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$station"' EXIT

config="$station/../kwikup-bench-$$.conf"
printf 'set -g status off\nset -g default-terminal tmux-256color\n' >"$config"

milliseconds_until_shown() {
    local command=$1
    local start end
    start=$(date +%s%N)
    tmux -L "$socket" -f "$config" new-session -d -x 80 -y 25 -c "$station" "$command"
    until tmux -L "$socket" capture-pane -p 2>/dev/null | grep -q "press F2"; do sleep 0.002; done
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

times=()
peak=""
for _ in $(seq "$runs"); do
    times+=("$(milliseconds_until_shown "env LANG=C.UTF-8 $program")")
    pid=$(tmux -L "$socket" display -p '#{pane_pid}')
    peak=$(awk '/VmHWM/ {print $2 " " $3}' "/proc/$pid/status")
    tmux -L "$socket" kill-server
done
baseline=()
for _ in $(seq "$runs"); do
    baseline+=("$(milliseconds_until_shown "printf 'press F2'; sleep 10")")
    tmux -L "$socket" kill-server
done
rm -f "$config"

echo "start to start screen: median $(printf '%s\n' "${times[@]}" | median) ms over $runs runs" \
     "(a pane that only prints: $(printf '%s\n' "${baseline[@]}" | median) ms)"
echo "peak memory (VmHWM) at the start screen: $peak"
