#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks it with lintian,
# installs it with dpkg, uses both programs as a normal user (the window under
# Xvfb), removes the package and checks that nothing of it is left behind
# outside that user's configuration folder. Needs root.
#   packaging/check.sh [BUILD_DIR]      (default: build, as ./test.sh leaves it)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$(realpath -m "${1:-build}")
if [ "$(id -u)" -ne 0 ]; then
  echo "packaging/check.sh: needs root, to install and remove the package with dpkg" >&2
  exit 2
fi
scripts/install_deps.sh $(grep -v '^#' packaging/packages.txt)
started=$(date +%s)

fail() {
  echo "packaging/check.sh: $*" >&2
  exit 1
}

if dpkg-query -W -f='${Status}' albumatic 2>/dev/null | grep -q "install ok installed"; then
  fail "a package named albumatic is installed already; remove it first (dpkg -r albumatic)"
fi

echo "-- building the package in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target albumatic albumatic-build albumatic_resources albumatic_documents >/dev/null
rm -f "$build"/albumatic_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/albumatic_*.deb)
echo "-- $(basename "$deb"): $(du -k "$deb" | cut -f1) KB"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

echo "-- lintian"
# lintian prints its findings and fails on errors only; the README lists the
# warnings left and why.
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

scratch=$(mktemp -d /tmp/albumatic-package-XXXXXX)
chmod 755 "$scratch"
user=albumatic-check
cleanup() {
  dpkg -r albumatic >/dev/null 2>&1 || true
  id "$user" >/dev/null 2>&1 && userdel -r "$user" >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
id "$user" >/dev/null 2>&1 && fail "the user $user exists already; it is made and removed by this check"
useradd --create-home --shell /bin/sh "$user"
install -d -m 700 -o "$user" "$scratch/runtime"
home=$(getent passwd "$user" | cut -d: -f6)
as_user() {
  runuser -u "$user" -- env -i HOME="$home" USER="$user" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    XDG_RUNTIME_DIR="$scratch/runtime" "$@"
}

echo "-- dpkg -i"
dpkg -i "$deb" >/dev/null
dpkg -L albumatic >"$scratch/files"
for path in /usr/bin/albumatic /usr/bin/albumatic-build /usr/share/albumatic/qvsettings.ins \
            /usr/share/albumatic/zq2.htm /usr/share/albumatic/th_foot.htm /usr/share/albumatic/policy.xml \
            /usr/share/applications/albumatic.desktop /usr/share/icons/hicolor/48x48/apps/albumatic.png \
            /usr/share/man/man1/albumatic.1.gz /usr/share/man/man1/albumatic-build.1.gz \
            /usr/share/doc/albumatic/copyright /usr/share/doc/albumatic/changelog.gz; do
  grep -qx "$path" "$scratch/files" || fail "the package does not hold $path"
done
grep -v '^/usr' "$scratch/files" | grep -vx '/\.' && fail "the package installs outside /usr"
as_user albumatic --version | grep -qx "albumatic [0-9.]*" || fail "albumatic --version"
as_user albumatic-build --version | grep -qx "albumatic-build [0-9.]*" || fail "albumatic-build --version"

echo "-- albumatic-build as $user, with the shipped settings"
pictures="$scratch/pictures"
mkdir -p "$pictures/trip"
for i in 1 2 3 4; do vips black "$pictures/trip/p$i.jpg" 64 48 --bands 3; done
vips black "$pictures/p5.jpg" 48 64 --bands 3
chown -R "$user" "$pictures"
as_user albumatic-build "$pictures" >"$scratch/out" || { cat "$scratch/out"; fail "albumatic-build failed"; }
cat "$scratch/out"
grep -q "5 pictures placed, 0 thumbnails failed" "$scratch/out" || fail "albumatic-build did not place the 5 pictures"
[ -f "$pictures/trip/th_p1.jpg" ] || fail "no thumbnail beside the picture"
[ -e "$home/.config/albumatic" ] && fail "a build wrote into the user's settings folder"

echo "-- the window under Xvfb as $user; \"&Ok\" writes the user's settings file"
cat >"$scratch/window.sh" <<'SCRIPT'
set -eu
albumatic &
pid=$!
ids=$(timeout 30 xdotool search --sync --onlyvisible --name '^Albumatic$')
[ "$(echo "$ids" | wc -l)" -eq 1 ] || { echo "windows named Albumatic: $ids"; exit 1; }
xwininfo -id "$ids" | grep -E 'Width|Height'
# Xvfb has no window manager: the window gets the keyboard focus directly.
xdotool windowfocus --sync "$ids"
xdotool key --clearmodifiers alt+o
for _ in $(seq 50); do [ -s "$HOME/.config/albumatic/qvsettings.ins" ] && break; sleep 0.2; done
xdotool key --clearmodifiers Escape
timeout 10 tail --pid="$pid" -f /dev/null
wait "$pid"
SCRIPT
chmod a+r "$scratch/window.sh"
as_user xvfb-run -a -s "-screen 0 1280x1024x24" sh "$scratch/window.sh" || fail "the window did not appear, save and close"
[ -f "$home/.config/albumatic/qvsettings.ins" ] || fail "\"&Ok\" did not write $home/.config/albumatic/qvsettings.ins"
[ "$(stat -c %U "$home/.config/albumatic/qvsettings.ins")" = "$user" ] || fail "the settings file is not the user's"
[ "$(wc -l <"$home/.config/albumatic/qvsettings.ins")" -eq 17 ] || fail "the saved settings file has not 17 lines"

echo "-- albumatic-build reads the file the window saved"
# 2 pictures a page: 3 pages where the shipped settings made 1.
printf '2\r\nPage_\r\n3\r\n3\r\n95\r\n0\r\n1\r\n2\r\n\r\npercent\r\nTRUE\r\n100\r\n100\r\n0\r\nTh_\r\nTRUE\r\nTRUE\r\n' \
  | as_user sh -c 'cat > "$HOME/.config/albumatic/qvsettings.ins"'
as_user albumatic-build "$pictures" >"$scratch/out"
grep -q "^3 pages written, 5 pictures placed" "$scratch/out" || { cat "$scratch/out"; fail "albumatic-build did not read the user's settings"; }

echo "-- dpkg -r"
dpkg -r albumatic >/dev/null
while read -r path; do
  [ -d "$path" ] && continue
  [ -e "$path" ] && fail "left behind after removal: $path"
done <"$scratch/files"
left=$(find /usr /etc /opt /var/lib/dpkg/info -name '*albumatic*' 2>/dev/null | grep -v "^$source_dir" | grep -v "^$build" || true)
[ -z "$left" ] || fail "left behind after removal: $left"
left=$(find "$home" -mindepth 1 -path "$home/.config/albumatic" -prune -o -iname '*albumatic*' -print)
[ -z "$left" ] || fail "left in $user's home: $left"
[ -f "$home/.config/albumatic/qvsettings.ins" ] || fail "removing the package took the user's settings"

echo "-- package check passed in $(( $(date +%s) - started )) s"
