#!/usr/bin/env bash
# Prints what a large paste at the destination prompt costs kwikup: its peak memory
# (VmHWM), its memory once the paste has been taken (VmRSS) and the processor time it
# spent on it. kwikup runs in an 80 x 25 tmux pane in a configured station; the paste is
# letters without a line end, given by tmux as a terminal gives a paste.
#   bench/paste.sh [path/to/kwikup] [sizes in bytes...]
set -euo pipefail

program=$(readlink -f "${1:-$(dirname "$0")/../build/bin/kwikup}")
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1048576 4194304)
station=$(mktemp -d)
socket=kwikup-paste-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$station"' EXIT
printf '@@top\r\nSB OLD\r\n%%O %%p/%%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n' >"$station/format.def"

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

for size in "${sizes[@]}"; do
    head -c "$size" /dev/zero | tr '\0' 'p' >"$station/../paste-$$"
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$station" "env LANG=C.UTF-8 $program"
    tmux -L "$socket" set -g status off
    until tmux -L "$socket" capture-pane -p | grep -q "press F2"; do sleep 0.05; done
    tmux -L "$socket" send-keys Enter
    until tmux -L "$socket" capture-pane -p | grep -q "Destination:"; do sleep 0.05; done
    pid=$(tmux -L "$socket" display -p '#{pane_pid}')
    before=$(cpu_ticks "$pid")
    tmux -L "$socket" load-buffer "$station/../paste-$$"
    tmux -L "$socket" paste-buffer
    # Taken once kwikup has spent no processor time for a second.
    last=-1
    while now=$(cpu_ticks "$pid") && [[ $now != "$last" ]]; do last=$now; sleep 1; done
    hz=$(getconf CLK_TCK)
    awk -v size="$size" -v ticks=$((last - before)) -v hz="$hz" \
        -v peak="$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")" \
        -v rss="$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")" \
        'BEGIN { printf "paste of %d bytes: peak memory %.1f MB, %.1f MB after it, processor time %.2f s\n",
                 size, peak / 1024, rss / 1024, ticks / hz }'
    tmux -L "$socket" kill-server
    rm -f "$station/../paste-$$"
done
