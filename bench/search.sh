#!/usr/bin/env bash
# Times the search and the pages of a wide tree: 10,000 folders with one
# small picture each, all in one folder, and the same number as 100 folders of
# 100. The first run makes the thumbnails; the re-run keeps them all, so its
# time is the search, the pages and the checks that keep the thumbnails.
#
#   bench/search.sh                       build and time ./build/albumatic-build
#   BIN=/path/to/albumatic-build bench/search.sh   time another build of it
#   BENCH_ROUNDS=3 FOLDERS=10000 bench/search.sh
#
# Not part of ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${BENCH_ROUNDS:-3}
folders=${FOLDERS:-10000}
work=${BENCH_DIR:-$root/bench/corpus/search}

if [ -z "${BIN:-}" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" --target albumatic-build albumatic_resources >/dev/null
  BIN=$root/build/albumatic-build
fi
templates=$root/resources

make_tree() {  # make_tree DIR SHAPE
  local dir=$1 shape=$2
  rm -rf "$dir" && mkdir -p "$dir"
  vips black "$dir/seed.png" 64 48 --bands 3
  vips copy "$dir/seed.png" "$dir/seed.jpg"
  local i
  if [ "$shape" = wide ]; then
    for i in $(seq -w 1 "$folders"); do mkdir "$dir/f$i"; cp "$dir/seed.jpg" "$dir/f$i/p.jpg"; done
  else
    local per=100 j
    for i in $(seq -w 1 $((folders / per))); do
      for j in $(seq -w 1 $per); do mkdir -p "$dir/g$i/f$j"; cp "$dir/seed.jpg" "$dir/g$i/f$j/p.jpg"; done
    done
  fi
  rm "$dir/seed.png" "$dir/seed.jpg"
}

clean() {
  find "$1" \( -name 'th_*' -o -name 'Th*_pic.htm' -o -name picindex.htm \) -delete
}

run() {  # run DIR: prints "seconds peak-KB"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" \
    "$BIN" --settings "$templates/qvsettings.ins" --templates "$templates" --pattern "*.jpg" "$1" \
    >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
  cat "$work/time.txt"
}

echo "albumatic-build: $BIN"
echo "tree: $folders folders, one picture each; $rounds rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %12s %12s %12s\n' "case" "best s" "median s" "peak MB"
for shape in wide nested; do
  tree=$work/$shape
  if [ ! -f "$tree/.done-$folders" ]; then make_tree "$tree" "$shape"; touch "$tree/.done-$folders"; fi
  for kind in first rerun; do
    results=()
    for round in $(seq 1 "$rounds"); do
      if [ "$kind" = first ]; then clean "$tree"; else [ -f "$tree/picindex.htm" ] || run "$tree" >/dev/null; fi
      results+=("$(run "$tree")")
    done
    printf '%s\n' "${results[@]}" | sort -n | awk -v label="$shape, $kind run" '
      { t[NR] = $1; if ($2 > m) m = $2 }
      END { printf "%-34s %12.2f %12.2f %12.0f\n", label, t[1], t[int((NR + 1) / 2)], m / 1024 }'
  done
done
