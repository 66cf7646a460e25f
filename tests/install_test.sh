#!/usr/bin/env bash
# `cmake --install` into a temporary folder: every file in its place, the
# man page made from --help with the keys section, icons of the right sizes,
# and the desktop entry and AppStream metainfo accepted by their validators.
# Exits 77 (skipped) with the reason where a validator is missing.
#
#   tests/install_test.sh BUILD_DIR
set -uo pipefail
build="${1:?usage: install_test.sh BUILD_DIR}"
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in desktop-file-validate appstreamcli identify; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install desktop-file-utils appstream imagemagick)"
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAILED: cmake --install"; exit 1; }
root="$work/usr"
share="$root/share"
for file in bin/zabro share/man/man6/zabro.6.gz share/applications/zabro.desktop \
            share/doc/zabro/README.md share/doc/zabro/copyright; do
  [ -f "$root/$file" ] || fail "$file is not installed"
done
[ -x "$root/bin/zabro" ] || fail "bin/zabro cannot be run"
"$root/bin/zabro" --version | grep -q '^zabro ' || fail "the installed zabro does not tell its version"

metainfo=("$share"/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "no AppStream metainfo in share/metainfo"
grep -q '<screenshot' "${metainfo[0]}" || fail "the metainfo names no screenshot"
desktop-file-validate "$share/applications/zabro.desktop" || fail "desktop-file-validate"
grep -qx 'Categories=Game;BoardGame;' "$share/applications/zabro.desktop" || fail "desktop entry categories"
appstreamcli validate --no-net --pedantic "${metainfo[0]}" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }

for size in 16 32 48 64 128 256; do
  icon="$share/icons/hicolor/${size}x${size}/apps/zabro.png"
  if [ -f "$icon" ]; then
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "$icon is not $size x $size"
  else
    fail "no ${size}x${size} icon"
  fi
done

# The man page: every option of --help, and the keys by hand.
page="$(zcat "$share/man/man6/zabro.6.gz")"
plain="$(sed 's/\\-/-/g; s/\\f[BIRP]//g' <<<"$page")"
grep -q '^\.TH ZABRO "6"' <<<"$page" || fail "the man page is not in section 6"
grep -q '^\.SH KEYS' <<<"$page" || fail "the man page has no KEYS section"
for option in $("$root/bin/zabro" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -qF -- "$option" <<<"$plain" || fail "the man page lacks $option"
done

# The table server, where it is built: its unit, with the program it names
# put where the unit looks, passes systemd's check, and asks to be enabled
# by hand only.
if [ -e "$root/bin/zabro-server" ]; then
  unit="$root/lib/systemd/system/zabro-server.service"
  if [ ! -f "$unit" ]; then
    fail "zabro-server is installed without its systemd unit"
  elif command -v systemd-analyze >/dev/null; then
    sed "s|^ExecStart=[^ ]*|ExecStart=$root/bin/zabro-server|; s|^Documentation=.*||" "$unit" >"$work/zabro-server.service"
    # It warns of a setting it cannot read and goes on: any word from it is a fault.
    said="$(systemd-analyze verify "$work/zabro-server.service" 2>&1)"
    [ $? -eq 0 ] && [ -z "$said" ] || { echo "$said"; fail "systemd-analyze verify zabro-server.service"; }
  fi
  grep -q '^WantedBy=multi-user.target' "$unit" || fail "the unit cannot be enabled"
fi

(( failures == 0 )) || exit 1
echo "PASSED"
