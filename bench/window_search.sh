#!/usr/bin/env bash
# Times the window's folder search, with the found-files list filling on
# screen, against the search of albumatic-build on the same tree of 4,040
# folders (40 folders of 100 folders, three matching files in each leaf).
#
#   bench/window_search.sh            5 rounds
#   BENCH_ROUNDS=9 bench/window_search.sh
#
# The window runs under Xvfb, so that its lists really paint. Both builds
# stop right after the search: the window's program folder holds no
# settings file, and albumatic-build is given a template folder without
# templates. Not part of ./test.sh; the target is at most 1.2 times.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${BENCH_ROUNDS:-5}
tree=$root/bench/corpus/tree4k
out=$root/bench/out
mkdir -p "$out"

scripts/install_deps.sh $(grep -v "^#" scripts/packages.txt) time
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target albumatic-build albumatic-window-bench albumatic_resources >/dev/null

if [ ! -f "$tree/.done" ]; then
  rm -rf "$tree" && mkdir -p "$tree"
  for t in $(seq -w 1 40); do
    for s in $(seq -w 1 100); do
      mkdir -p "$tree/t$t/s$s"
      : >"$tree/t$t/s$s/a.jpg"; : >"$tree/t$t/s$s/b.jpg"; : >"$tree/t$t/s$s/c.gif"
    done
  done
  touch "$tree/.done"
fi
folders=$(find "$tree" -type d | wc -l)
no_templates=$(mktemp -d)
trap 'rm -rf "$no_templates"' EXIT

echo "tree: $folders folders, $(find "$tree" -type f ! -name .done | wc -l) files; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# albumatic-build, the whole process, in turns with the window below.
# It ends with status 1, the run having stopped at the missing templates.
cli_times=()
for _ in $(seq 1 "$rounds"); do
  /usr/bin/time -f '%e' -o "$no_templates/time" build/albumatic-build --templates "$no_templates" \
    --pattern '*.jpg;*.gif' "$tree" >/dev/null 2>&1 || true
  cli_times+=("$(tail -n 1 "$no_templates/time")")
done
cli_median=$(printf '%s\n' "${cli_times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')

# The window and the core's search in the same process, in turns.
xvfb-run -a -s "-screen 0 1280x1024x24" build/app/albumatic-window-bench "$tree" "$rounds" \
  2>/dev/null | tee "$out/window_search.txt"
line=$(grep '^median' "$out/window_search.txt")
window_median=$(awk '{print $3}' <<<"$line")
core_median=$(awk '{print $6}' <<<"$line")

echo "albumatic-build (whole process, stops after the search): ${cli_times[*]} s; median $cli_median s"
awk -v w="$window_median" -v c="$core_median" -v b="$cli_median" 'BEGIN {
  printf "window search %.3f s; core search in the same process %.3f s: %.2fx\n", w, c, w / c
  printf "window search against albumatic-build: %.2fx (target at most 1.20x)\n", w / b
}'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
