#!/usr/bin/env bash
# Prints how long kwikup --deliver takes against F6FBB for a 7-message upload (six parts
# and the info mail), with and without the reading back, and its processor time and peak
# memory for the largest upload (a file of 1 MB in parts of the largest size). F6FBB runs
# in a private network namespace; needs root, Debian's fbb and GNU time.
#   bench/delivery.sh [path/to/bin]
set -euo pipefail

if [[ "${1:-}" != --inside ]]; then
    if [[ $# -gt 0 ]]; then
        bin=$(readlink -f "$1")
    else
        source "$(dirname "$0")/release-build.sh"
        bin=$(releaseBuild kwikup command 7plus)
    fi
    [[ -x /usr/bin/time && -x /usr/sbin/xfbbd ]] || { echo "$0: needs GNU time and fbb" >&2; exit 2; }
    exec unshare -n -m "$0" --inside "$bin"
fi
bin=$2
ip link set lo up
scratch=$(mktemp -d)
trap 'kill "$mailbox" 2>/dev/null; wait "$mailbox" 2>/dev/null; rm -rf "$scratch"' EXIT
data=$scratch/data conf=$scratch/conf lib=/usr/lib/x86_64-linux-gnu/fbb
mkdir -p "$conf/lang" "$data"/{oldmail,log,sat,wp,docs,fbbdos/yapp}
for n in 0 1 2 3 4 5 6 7 8 9; do mkdir -p "$data/mail/mail$n" "$data/binmail/mail$n"; done
cp /etc/ax25/fbb/lang/english.{txt,hlp,inf} "$conf/lang/"
cp /etc/ax25/fbb/{bbs,cron,protect,redist,reject,swapp,themes}.sys "$conf/"
printf '1 1 1\nENGLISH\n' >"$conf/langue.sys"; : >"$conf/forward.sys"
printf 'sysoppw\n127.0.0.1 +\n' >"$conf/passwd.sys"
printf '#\n  1      1\n 1   9         0           6300\n  0   0    0   0        0     0     0     0      00/01   ----  File-fwd.\n  1   4    1   6300  250   2     2     10     15/15   TUY   Telnet\n' >"$conf/port.sys"
cat >"$conf/fbb.conf" <<CONF
version = FBB7.0.11
callsign = DB0TST.#TST.DEU.EU
ssid = 0
qraloc = JO62QM
city = Test
name = Sysop
sysop = DB0TST
data = $data
config = $conf
messages = $data/mail
compressed = $data/binmail
fbbdos = *,*,$data/fbbdos,*,*,*,*,*
yapp = $data/fbbdos/yapp
docs = $data/docs
pg = $lib/pg
fdir = $lib/filter
sdir = $lib/server
tdir = $lib/tool
import = $data/mail/mail.in
logs = OK
test = NO
askinfo = OK
mask = 3616
security = 0 4 59
warning = 255
housekeeping = 2
timeout = 10 20
localtime = 0
maxbids = 30000
lifetime = 30
zipcode = 00000
CONF
(cd "$data" && yes Y | head -5000 | FBBCONF=$conf/fbb.conf timeout 30 xfbbd -i >/dev/null 2>&1 || true)
(cd "$data" && FBBCONF=$conf/fbb.conf exec xfbbd </dev/null >/dev/null 2>&1) &
mailbox=$!
for _ in $(seq 100); do (echo >/dev/tcp/127.0.0.1/6300) 2>/dev/null && break; sleep 0.1; done

# deliver NAME BYTES PART-SIZE [OPTIONS]: a fresh station with one upload, delivered.
deliver() {
    local station=$scratch/$1
    mkdir -p "$station"
    cd "$station"
    head -c "$2" /dev/urandom >tool.bin
    "$bin/kwikup" --configure "73 de DL1ABC" "Please send ERR.files to DL1ABC" >/dev/null
    "$bin/kwikup" --to "SP DL1ABC" --file tool.bin --part-size "$3" >/dev/null
    "$bin/kwikup" --mailbox 127.0.0.1:6300 --call DL1ABC --name Hans --town Berlin --home-bbs DB0TST \
        --zip 10115 --wait 30
    shift 3
    /usr/bin/time -f "%e s, %U+%S s processor, %M KB peak" -o "$scratch/time" "$bin/kwikup" --deliver "$@" >"$scratch/out"
    echo "  $(cat "$scratch/out")"
    echo "  $(stat -c %s tsthost.in) bytes of tsthost.in: $(cat "$scratch/time")"
}
echo "7 messages (6 parts and the info mail), read back:"
deliver seven 27000 6000
echo "7 messages, --no-verify:"
deliver sevenfast 27000 6000 --no-verify
echo "the largest upload, 1 MB in parts of 36564 bytes, read back:"
deliver largest 1048576 36564
