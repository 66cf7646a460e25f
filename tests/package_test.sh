#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` makes it, it asks for the SDL2 runtime
# library and no -dev package, lintian finds no errors, and (as root, with
# apt) `apt-get install ./zabro_*.deb` installs it, the installed zabro
# answers --version and plays a headless opening, and removing it leaves
# nothing behind. Exits 77 (skipped) with the reason for what it cannot do.
#
#   tests/package_test.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: package_test.sh BUILD_DIR}" && pwd)"
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install cmake dpkg-dev lintian)"
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAILED: cpack -G DEB"; exit 1; }
debs=("$work"/zabro_*.deb)
[ -f "${debs[0]}" ] || { echo "FAILED: cpack made no zabro_*.deb"; ls "$work"; exit 1; }
deb="${debs[0]}"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
grep -q 'libsdl2-2\.0-0' <<<"$depends" || fail "the package does not ask for the SDL2 runtime library"
grep -q -- '-dev' <<<"$depends" && fail "the package asks for a -dev package"
contents="$(dpkg-deb -c "$deb")"
grep -q '\./usr/games/zabro$' <<<"$contents" || fail "the package has no /usr/games/zabro"
lintian --fail-on error "$deb" 2>/dev/null | tee "$work/lintian.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors"
# The window module lives in a private folder: nothing for ldconfig to do.
grep -q 'maintscript-calls-ldconfig' "$work/lintian.log" && fail "the package's scripts call ldconfig"

if (( failures > 0 )); then exit 1; fi
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root (the package itself passed)"
command -v apt-get >/dev/null || skip "no apt-get to install the package with (the package itself passed)"
if dpkg-query -W -f='${Status}' zabro 2>/dev/null | grep -q 'install ok installed'; then
  skip "a zabro package is already installed here; not replacing it (the package itself passed)"
fi

apt=(apt-get -o DPkg::Lock::Timeout=300 -y -q)
(cd "$work" && DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "./$(basename "$deb")") >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; echo "FAILED: apt-get install ./$(basename "$deb")"; exit 1; }
installed="$(dpkg -L zabro)"
/usr/games/zabro --version | grep -q '^zabro ' || fail "the installed zabro does not tell its version"
/usr/games/zabro --headless --seed 7 --keys-text 'Ann{Enter}Bob{Enter}{Enter}x' \
  --screenshot "$work/screen.png" --state-out "$work/state.json" >/dev/null
status=$?
[ "$status" -eq 3 ] || fail "the installed zabro's headless opening ended with $status, not 3 (keys ran out)"
[ -s "$work/screen.png" ] && [ -s "$work/state.json" ] || fail "the installed zabro wrote no screenshot or state"
# The installed program finds its window module: with SDL's invisible
# driver asked for by name, the window opens and waits for a first name
# until it is stopped.
HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config" SDL_VIDEODRIVER=dummy \
  SDL_AUDIODRIVER=dummy timeout 2 /usr/games/zabro --new >/dev/null 2>"$work/window.err"
status=$?
[ "$status" -eq 124 ] || { fail "the installed zabro's window ended with $status instead of waiting:"; cat "$work/window.err"; }

DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge zabro >>"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get purge zabro"; }
dpkg-query -W -f='${Status}' zabro 2>/dev/null | grep -q 'installed' && fail "zabro is still installed"
while read -r path; do
  [ -f "$path" ] && fail "$path is left behind"
done <<<"$installed"

(( failures == 0 )) || exit 1
echo "PASSED"
