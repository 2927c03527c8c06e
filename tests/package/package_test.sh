#!/usr/bin/env bash
# Builds the Debian package from this checkout, unpacks it into a scratch root and runs the
# installed programs there: the version, the help, and a whole job in a station directory.
# Then builds it again from the source package with dpkg-buildpackage, checks it with
# lintian, installs it with dpkg into a scratch root of its own, runs the autopkgtest
# there, and removes it.
#   package_test.sh SOURCE-DIRECTORY VERSION
set -euo pipefail

source=$1
version=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kwikup-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

"$source/tools/build-deb" --no-tests "$scratch/build" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; fail "the package build"; }
package=$(ls "$scratch"/build/kwikup_"$version"_*.deb)

# What the package holds and needs: the C++ runtime as a shared library among its dependencies.
dpkg-deb -c "$package" | awk '{ print $6 }' >"$scratch/contents"
for file in ./usr/bin/kwikup ./usr/bin/7plus ./usr/libexec/kwikup/command \
    ./usr/share/man/man1/kwikup.1.gz ./usr/share/man/man1/7plus.1.gz \
    ./usr/share/doc/kwikup/copyright ./usr/share/doc/kwikup/changelog.gz ./usr/share/doc/kwikup/NEWS \
    ./usr/share/doc/kwikup/README.md.gz; do
    grep -qxF "$file" "$scratch/contents" || fail "the package lacks $file"
done
[[ $(dpkg-deb -f "$package" Version) == "$version" ]] || fail "the package's version"
dpkg-deb -f "$package" Depends | grep -q 'libstdc++6' || fail "the C++ runtime is not a dependency"

root="$scratch/root"
dpkg-deb -x "$package" "$root"
bin="$root/usr/bin"
# Only the installed programs and the system's own are found.
export PATH="$bin:/usr/bin:/bin"
unset COMSPEC

"$bin/kwikup" --version >"$scratch/out" 2>"$scratch/err" || fail "kwikup --version ended with $?"
[[ $(head -1 "$scratch/out") == "kwikup $version" && ! -s "$scratch/err" ]] || fail "kwikup --version: $(cat "$scratch/out" "$scratch/err")"
"$bin/7plus" --help >"$scratch/out" 2>"$scratch/err" || fail "7plus --help ended with $?"
grep -q '^Use: 7plus FILE' "$scratch/out" && [[ ! -s "$scratch/err" ]] || fail "7plus --help: $(cat "$scratch/out" "$scratch/err")"

# A whole job with the keyboard on a pipe and no terminal: kwikup runs blind, its
# interpreter from libexec runs the installed 7plus.
station="$scratch/station"
mkdir "$station"
printf '@@top\r\nSB OLD\r\n%%O %%p/%%q   <KWIKUP\r\n\r\n@@bottom\r\nA\r\nB\r\n/EX\r\n' >"$station/format.def"
head -c 20000 /dev/urandom >"$station/tool.zip"
(cd "$station" && printf 'xSB ALL@EU\rtool.zip\rA test\r' | setsid "$bin/kwikup" >"$scratch/out" 2>&1) || fail "the job ended with $?"
[[ -s "$station/tsthost.in" ]] || fail "no tsthost.in: $(cat "$scratch/out")"
grep -q 'Program TOOL.ZIP has been coded' "$scratch/out" || fail "the batch said: $(cat "$scratch/out")"
[[ $(head -c 11 "$station/tsthost.in") == $'SB ALL@EU\r' ]] || fail "tsthost.in does not begin with the destination"

# The installed 7plus takes the parts out of the upload at a receiving station and decodes them.
receiver="$scratch/receiver"
mkdir "$receiver"
cp "$station/tsthost.in" "$receiver/mail.txt"
(cd "$receiver" && 7plus mail.txt -x >/dev/null && 7plus tool >/dev/null) || fail "decoding ended with $?"
cmp -s "$receiver/tool.zip" "$station/tool.zip" || fail "the decoded file differs"
echo "the package $(basename "$package") installs and runs a job"

# The source package: the checkout's files as they are now, built without its tests (this
# test run has them) and without signing.
tree="$scratch/source/kwikup"
mkdir -p "$tree"
(cd "$source" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - --no-recursion) |
    tar -xf - -C "$tree" || fail "the source tree could not be copied"
(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-2}" \
    dpkg-buildpackage -b -us -uc >"$scratch/dpkg-buildpackage.log" 2>&1) ||
    { cat "$scratch/dpkg-buildpackage.log"; fail "dpkg-buildpackage"; }
package=$(ls "$scratch"/source/kwikup_"$version"_*.deb)
ls "$scratch"/source/kwikup-dbgsym_"$version"_*.deb >/dev/null || fail "no debug symbols package"
# Every tag lintian gives, down to the pedantic ones, is overridden with a reason.
lintian --pedantic -I --fail-on error,warning,info,pedantic "$scratch"/source/kwikup_"$version"_*.changes \
    >"$scratch/lintian" 2>&1 || { cat "$scratch/lintian"; fail "lintian's tags"; }

root="$scratch/dpkg-root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
: >"$root/var/lib/dpkg/status"
dpkg=(env PATH=/usr/sbin:/usr/bin:/sbin:/bin dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --log=/dev/null)
"${dpkg[@]}" --install "$package" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg --install"; }
[[ -x "$root/usr/bin/kwikup" && -x "$root/usr/libexec/kwikup/command" ]] || fail "dpkg installed no programs"
mkdir "$scratch/autopkgtest"
PATH="$root/usr/bin:/usr/bin:/bin" AUTOPKGTEST_TMP="$scratch/autopkgtest" "$tree/debian/tests/scripted-job" \
    >"$scratch/out" 2>&1 || fail "the autopkgtest: $(cat "$scratch/out")"
"${dpkg[@]}" --remove kwikup >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg --remove"; }
[[ -z $(find "$root/usr" -type f 2>/dev/null) ]] || fail "files stay after the removal: $(find "$root/usr" -type f)"
echo "the package $(basename "$package") from dpkg-buildpackage installs, runs a job and goes again"
