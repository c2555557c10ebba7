#!/usr/bin/env bash
# Progressive JPEGs: albumatic-build against the floor, and against the
# build before progressive JPEGs were read from their DC scans, in turns.
#
#   bench/progressive.sh                   build, make the pictures once, time 5 rounds
#   BENCH_ROUNDS=3 bench/progressive.sh
#   BENCH_BEFORE=<commit> bench/progressive.sh   the build to compare with
#   BENCH_PATTERN='img_000?.jpg;img_001?.jpg' bench/progressive.sh   some of the pictures
#
# The pictures come from bench/run.sh's corpus of photographs (made first
# when missing): the same 150 photographs made progressive by jpegtran,
# without loss (libjpeg's standard scan script; they keep their 4:4:4
# sampling), and saved again as progressive 4:2:0 JPEGs at quality 85, as
# most pictures on the web are. The floor is libjpeg-turbo decoding every
# scan of every file at 1/8 scale in one process, one thread per core
# (bench/jpeg_floor.c). Peak memory is measured on a folder of two
# 60-megapixel progressive 4:4:4 JPEGs. Not part of ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${BENCH_ROUNDS:-5}
pattern=${BENCH_PATTERN:-*.jpg}
cores=$(nproc)
bench=$root/bench
photos=$bench/corpus/photos
prog444=$bench/corpus/progressive444
prog420=$bench/corpus/progressive420
big=$bench/corpus/progressive60mp
out=$bench/out/progressive
mkdir -p "$out"

[ -f "$photos/.done" ] || BENCH_CORPUS_ONLY=1 bench/run.sh
scripts/install_deps.sh libjpeg-turbo-progs libvips-tools time

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$cores" --target albumatic-build albumatic_resources >/dev/null
ours=$root/build/albumatic-build

# The build before: by default the commit before the DC-scan road came in.
first=$(git log --diff-filter=A --format=%H -- thumbs/progressive_scans.cpp | tail -1)
before=$(git rev-parse "${BENCH_BEFORE:-$first^}")
before_src=$out/before-src
if [ "$(cat "$out/before.commit" 2>/dev/null || true)" != "$before" ]; then
  rm -rf "$before_src" && mkdir -p "$before_src"
  git archive "$before" | tar -x -C "$before_src"
  cmake -S "$before_src" -B "$before_src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALBUMATIC_CORE_ONLY=ON >/dev/null
  cmake --build "$before_src/build" -j"$cores" --target albumatic-build albumatic_resources >/dev/null
  echo "$before" >"$out/before.commit"
fi
theirs=$before_src/build/albumatic-build
gcc -O2 -pthread "$bench/jpeg_floor.c" -ljpeg -o "$out/jpeg_floor"

# ---- pictures ----------------------------------------------------------------
if [ ! -f "$prog420/.done" ]; then
  rm -rf "$prog444" "$prog420"
  (cd "$photos" && find . -type f -name '*.jpg' ! -name 'th_*' -print0) |
    xargs -0 -P "$cores" -n 1 sh -c '
      rel=${4#./}
      mkdir -p "$(dirname "$1/$rel")" "$(dirname "$2/$rel")"
      jpegtran -progressive -copy all -outfile "$1/$rel" "$3/$rel"
      vips copy "$3/$rel" "$2/$rel[Q=85,interlace,subsample-mode=on,strip]"' sh "$prog444" "$prog420" "$photos"
  touch "$prog420/.done"
fi
if [ ! -f "$big/.done" ]; then
  rm -rf "$big" && mkdir -p "$big"
  for i in 0 1; do
    src=$(find "$photos" -name "img_000$i.jpg" | head -1)
    vips thumbnail "$src" "$big/plain_$i.jpg[Q=90,strip]" 9500 --height 6320 --crop centre --size both
    jpegtran -progressive -outfile "$big/big_$i.jpg" "$big/plain_$i.jpg"
    rm "$big/plain_$i.jpg"
  done
  touch "$big/.done"
fi
find_names=()
IFS=';' read -ra globs <<<"$pattern"
for g in "${globs[@]}"; do find_names+=(${find_names:+-o} -name "$g"); done
list() { find "$1" -type f \( "${find_names[@]}" \) ! -name 'th_*' -print0 | sort -z; }
mapfile -d '' files444 < <(list "$prog444")
mapfile -d '' files420 < <(list "$prog420")
mapfile -d '' baseline < <(list "$photos")
megabytes() { du -cm "$@" | tail -1 | cut -f1; }
echo "pictures: ${#files444[@]} progressive 4:4:4 ($(megabytes "${files444[@]}") MB)," \
  "${#files420[@]} progressive 4:2:0 ($(megabytes "${files420[@]}") MB)," \
  "${#baseline[@]} baseline ($(megabytes "${baseline[@]}") MB)" >&2

# ---- runs --------------------------------------------------------------------
clean() { find "$1" \( -name 'th_*' -o -name 'Th*_pic.htm' -o -name picindex.htm \) -delete; }
build() { clean "$2"; "$1" --pattern "$pattern" "$2" >/dev/null; }
run_ours_444() { build "$ours" "$prog444"; }
run_before_444() { build "$theirs" "$prog444"; }
run_floor_444() { "$out/jpeg_floor" "$cores" "${files444[@]}"; }
run_ours_420() { build "$ours" "$prog420"; }
run_before_420() { build "$theirs" "$prog420"; }
run_floor_420() { "$out/jpeg_floor" "$cores" "${files420[@]}"; }
run_ours_baseline() { build "$ours" "$photos"; }
run_before_baseline() { build "$theirs" "$photos"; }
run_floor_baseline() { "$out/jpeg_floor" "$cores" "${baseline[@]}"; }

names=(ours_444 before_444 floor_444 ours_420 before_420 floor_420 ours_baseline before_baseline floor_baseline)
declare -A label=(
  [ours_444]="albumatic-build, progressive 4:4:4, no thumbnails yet"
  [before_444]="the build before, progressive 4:4:4"
  [floor_444]="floor, progressive 4:4:4"
  [ours_420]="albumatic-build, progressive 4:2:0, no thumbnails yet"
  [before_420]="the build before, progressive 4:2:0"
  [floor_420]="floor, progressive 4:2:0"
  [ours_baseline]="albumatic-build, baseline, no thumbnails yet"
  [before_baseline]="the build before, baseline"
  [floor_baseline]="floor, baseline"
)
declare -A times
now() { date +%s.%N; }
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for round in $(seq 1 "$rounds"); do
  for name in "${names[@]}"; do
    start=$(now)
    "run_$name" >/dev/null 2>"$out/$name.err" || echo "$name failed, see $out/$name.err" >&2
    end=$(now)
    times[$name]+="$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", b-a}') "
  done
  echo "round $round done" >&2
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
declare -A med
for name in "${names[@]}"; do med[$name]=$(echo "${times[$name]}" | median); done

peak_mb() {
  clean "$2"
  { /usr/bin/time -v "$1" --pattern "*.jpg" "$2" >/dev/null; } 2>&1 |
    awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); printf "%d", $2 / 1024}'
}
peak_ours=$(peak_mb "$ours" "$big")
peak_before=$(peak_mb "$theirs" "$big")
for d in "$prog444" "$prog420" "$photos" "$big"; do clean "$d"; done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
{
  echo "Measured $(date -u +%Y-%m-%d) on $(lscpu | sed -n 's/^Model name: *//p'), $cores cores," \
       "$(. /etc/os-release; echo "$PRETTY_NAME"), libjpeg-turbo $(dpkg-query -W -f '${Version}' libjpeg62-turbo)."
  echo "Pictures: ${#files444[@]} photographs of 8 to 24 megapixels (\`$pattern\`), each as progressive 4:4:4" \
       "($(megabytes "${files444[@]}") MB), progressive 4:2:0 ($(megabytes "${files420[@]}") MB) and baseline" \
       "($(megabytes "${baseline[@]}") MB); median of $rounds rounds, run in turns;" \
       "the build before is $(git rev-parse --short "$before")."
  echo "Load average before the rounds: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo
  echo "| Run | Median (s) | ÷ floor | Every round (s) |"
  echo "|---|---:|---:|---|"
  for name in "${names[@]}"; do
    floor=floor_${name#*_}
    echo "| ${label[$name]} | ${med[$name]} | $(ratio "${med[$name]}" "${med[$floor]}") | ${times[$name]% } |"
  done
  echo
  echo "| Measure | Target | Measured |"
  echo "|---|---|---|"
  echo "| Progressive 4:4:4, cold build against the floor | at most 0.40× | $(ratio "${med[ours_444]}" "${med[floor_444]}")× |"
  echo "| Progressive 4:2:0, cold build against the floor | — | $(ratio "${med[ours_420]}" "${med[floor_420]}")× |"
  echo "| Baseline, cold build against the build before | about 1.00× | $(ratio "${med[ours_baseline]}" "${med[before_baseline]}")× |"
  echo "| Peak memory, two 60-megapixel progressive 4:4:4 JPEGs | under 150 MB | $peak_ours MB (before: $peak_before MB) |"
} | tee "$out/results.md"
