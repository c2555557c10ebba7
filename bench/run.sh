#!/usr/bin/env bash
# Times albumatic-build against the usual thumbnailers and against the floor
# (libjpeg-turbo's DCT-domain 1/8 decode of every JPEG, one process per core).
#
#   bench/run.sh            build, make the corpus once, time 5 rounds
#   BENCH_ROUNDS=3 bench/run.sh
#   BENCH_CORPUS_ONLY=1 bench/run.sh   make the corpus, time nothing
#
# The corpus is made from the photographs in Debian's wallpaper packages,
# which this script installs: each JPEG is scaled (up where it is smaller)
# and centre-cropped to 8 to 24 megapixels and saved again as a baseline
# JPEG at quality 90, so that the sizes match today's cameras. A few PNG
# and GIF files come from the same photographs. Everything runs with a warm
# page cache: "cold" means no thumbnails yet, not an empty disk cache.
# Not part of ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${BENCH_ROUNDS:-5}
cores=$(nproc)
bench=$root/bench
corpus=$bench/corpus/photos
tree=$bench/corpus/tree30k
out=$bench/out
mkdir -p "$out"

scripts/install_deps.sh $(grep -v '^#' scripts/packages.txt) \
  libvips-tools libjpeg-turbo-progs imagemagick graphicsmagick time \
  mate-backgrounds plasma-workspace-wallpapers ukui-wallpapers gnome-backgrounds

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$cores" --target albumatic-build albumatic_resources >/dev/null
ours=$root/build/albumatic-build

# ---- corpus ----------------------------------------------------------------
make_corpus() {
  rm -rf "$corpus" && mkdir -p "$corpus"
  local sources=()
  mapfile -t sources < <(dpkg -L mate-backgrounds plasma-workspace-wallpapers ukui-wallpapers \
      gnome-backgrounds | grep -iE '\.jpe?g$' | sort -u | while read -r f; do
      [ -f "$f" ] && [ "$(vipsheader -f width "$f" 2>/dev/null || echo 0)" -ge 1600 ] && echo "$f"; done)
  local pngs=()
  mapfile -t pngs < <(dpkg -L plasma-workspace-wallpapers | grep -E '/contents/images/[0-9]+x[0-9]+\.png$' | sort)
  echo "corpus: ${#sources[@]} source photographs, ${#pngs[@]} PNG wallpapers" >&2
  local folders=("Holiday 2019" "Garden" "Family/2020" "Family/2021" "Walks")
  for f in "${folders[@]}"; do mkdir -p "$corpus/$f"; done
  local jobs=() i
  for i in $(seq 0 149); do
    local src=${sources[$((i % ${#sources[@]}))]}
    local mp=$((8 + (i * 7) % 17))                     # 8..24 megapixels
    local aspect=(1.5 1.3333 1.7778)
    local a=${aspect[$((i % 3))]}
    local w h
    w=$(awk -v mp="$mp" -v a="$a" 'BEGIN{printf "%d", sqrt(mp*1e6*a)}')
    h=$(awk -v mp="$mp" -v w="$w" 'BEGIN{printf "%d", mp*1e6/w}')
    local folder=${folders[$((i % ${#folders[@]}))]}
    jobs+=("$src|$corpus/$folder/img_$(printf %04d "$i").jpg|$w|$h")
  done
  printf '%s\n' "${jobs[@]}" | xargs -d '\n' -P "$cores" -n 1 sh -c '
    IFS="|" read -r src dst w h <<EOT
$1
EOT
    vips thumbnail "$src" "$dst[Q=90,strip]" "$w" --height "$h" --crop centre --size both' sh
  for i in $(seq 0 9); do
    local png=${pngs[$((i * 7 % ${#pngs[@]}))]}
    vips thumbnail "$png" "$corpus/Garden/plant_$i.png" 2400 --height 1600 --crop centre --size both
    vips thumbnail "${sources[$((i * 3 % ${#sources[@]}))]}" "$corpus/Walks/anim_$i.gif" 1200 --height 800 --crop centre
  done
}
if [ ! -f "$corpus/.done" ]; then
  make_corpus
  touch "$corpus/.done"
fi
# bench/progressive.sh makes its pictures from this corpus.
[ -n "${BENCH_CORPUS_ONLY:-}" ] && exit 0
mapfile -d '' all_files < <(find "$corpus" -type f \( -name '*.jpg' -o -name '*.png' -o -name '*.gif' \) ! -name 'th_*' -print0 | sort -z)
mapfile -d '' jpegs < <(find "$corpus" -type f -name '*.jpg' ! -name 'th_*' -print0 | sort -z)
mp_total=$(for f in "${jpegs[@]}"; do vipsheader -f width "$f"; vipsheader -f height "$f"; done 2>/dev/null |
  paste - - | awk '{s += $1*$2} END {printf "%.0f", s/1e6}')
echo "corpus: ${#jpegs[@]} JPEGs ($mp_total megapixels), $((${#all_files[@]} - ${#jpegs[@]})) PNG and GIF files" >&2

# A tree of 30,000 files once the thumbnails are made: 15,000 small pictures
# in 150 folders, and their thumbnails.
if [ ! -f "$tree/.done" ]; then
  rm -rf "$tree" && mkdir -p "$tree"
  vips black "$tree/seed.png" 160 120 --bands 3
  vips copy "$tree/seed.png" "$tree/seed.jpg"
  for d in $(seq -w 1 150); do
    mkdir -p "$tree/d$d"
    for n in $(seq -w 1 100); do cp "$tree/seed.jpg" "$tree/d$d/p$n.jpg"; done
  done
  rm "$tree/seed.png" "$tree/seed.jpg"
  "$ours" --pattern "*.jpg" "$tree" >/dev/null
  touch "$tree/.done"
fi

# ---- the contenders ----------------------------------------------------------
peer_out=$out/peers
clean_ours() {
  find "$corpus" \( -name 'th_*' -o -name 'Th*_pic.htm' -o -name picindex.htm \) -delete
}
clean_peers() { rm -rf "$peer_out" && mkdir -p "$peer_out"; }

run_ours_cold() { clean_ours; "$ours" --pattern "*.jpg;*.png;*.gif" "$corpus" >/dev/null; }
run_ours_again() { "$ours" --pattern "*.jpg;*.png;*.gif" "$corpus" >/dev/null; }
run_ours_jpeg() { clean_ours; "$ours" --pattern "*.jpg" "$corpus" >/dev/null; }
run_tree() { "$ours" --pattern "*.jpg" "$tree" >/dev/null; }
run_vipsthumbnail() { clean_peers; vipsthumbnail -s 100 -o "$peer_out/%s_t.jpg" "${all_files[@]}"; }
run_vipsthumbnail_p() {
  clean_peers
  printf '%s\0' "${all_files[@]}" | xargs -0 -P "$cores" -n 8 vipsthumbnail -s 100 -o "$peer_out/%s_t.jpg"
}
run_mogrify() {
  clean_peers
  /usr/bin/mogrify -path "$peer_out" -define jpeg:size=200x200 -thumbnail 100x100 "${all_files[@]}"
}
run_gm() {
  clean_peers
  gm mogrify -output-directory "$peer_out" -create-directories -size 200x200 -thumbnail 100x100 "${all_files[@]}"
}
run_floor() {
  printf '%s\0' "${jpegs[@]}" | xargs -0 -P "$cores" -n 1 djpeg -scale 1/8 -outfile /dev/null
}

names=(ours_cold ours_again ours_jpeg tree vipsthumbnail vipsthumbnail_p mogrify gm floor)
declare -A label=(
  [ours_cold]="albumatic-build, no thumbnails yet"
  [ours_again]="albumatic-build again, nothing changed"
  [ours_jpeg]="albumatic-build, JPEGs only, no thumbnails yet"
  [tree]="albumatic-build, 30,000-file tree, thumbnails done"
  [vipsthumbnail]="vipsthumbnail -s 100, one process"
  [vipsthumbnail_p]="vipsthumbnail -s 100, xargs -P $cores -n 8"
  [mogrify]="ImageMagick mogrify -define jpeg:size=200x200 -thumbnail 100x100"
  [gm]="GraphicsMagick gm mogrify -size 200x200 -thumbnail 100x100"
  [floor]="floor: djpeg -scale 1/8, JPEGs only, xargs -P $cores -n 1"
)
declare -A times
now() { date +%s.%N; }
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for round in $(seq 1 "$rounds"); do
  for name in "${names[@]}"; do
    # The re-run needs the thumbnails of a cold run in place.
    [ "$name" = ours_again ] && run_ours_cold
    start=$(now)
    "run_$name" >/dev/null 2>"$out/$name.err" || echo "$name failed, see $out/$name.err" >&2
    end=$(now)
    times[$name]+="$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", b-a}') "
  done
  echo "round $round done" >&2
done
clean_peers
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
declare -A med
for name in "${names[@]}"; do med[$name]=$(echo "${times[$name]}" | median); done

clean_ours
peak_kb=$( { /usr/bin/time -v "$ours" --pattern "*.jpg;*.png;*.gif" "$corpus" >/dev/null; } 2>&1 |
  awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}')

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
fastest_peer=vipsthumbnail
for p in vipsthumbnail_p mogrify gm; do
  awk -v a="${med[$p]}" -v b="${med[$fastest_peer]}" 'BEGIN{exit !(a<b)}' && fastest_peer=$p
done
{
  echo "Measured $(date -u +%Y-%m-%d) on $(lscpu | sed -n 's/^Model name: *//p'), $cores cores," \
       "$(free -g | awk '/Mem:/ {print $2}') GB, $(. /etc/os-release; echo "$PRETTY_NAME"), libvips $(vips --version | cut -d- -f2)."
  echo "Corpus: ${#jpegs[@]} JPEGs of 8 to 24 megapixels ($mp_total megapixels in all) in 5 folders," \
       "$((${#all_files[@]} - ${#jpegs[@]})) PNG and GIF files; median of $rounds rounds, run in turns."
  echo "Load average before the rounds: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo
  echo "| Run | Median (s) | Ours ÷ this | Every round (s) |"
  echo "|---|---:|---:|---|"
  for name in "${names[@]}"; do
    case $name in
      ours_cold) r="1.00" ;;
      ours_again|tree) r="—" ;;
      ours_jpeg) r="—" ;;
      floor) r="$(ratio "${med[ours_jpeg]}" "${med[floor]}") (JPEGs only)" ;;
      *) r=$(ratio "${med[ours_cold]}" "${med[$name]}") ;;
    esac
    echo "| ${label[$name]} | ${med[$name]} | $r | ${times[$name]% } |"
  done
  echo
  echo "| Measure | Target | Measured |"
  echo "|---|---|---|"
  echo "| Cold build against the floor (JPEGs only) | at most 1.10× | $(ratio "${med[ours_jpeg]}" "${med[floor]}")× |"
  echo "| Cold build against the fastest peer (${label[$fastest_peer]}) | at most 0.70× | $(ratio "${med[ours_cold]}" "${med[$fastest_peer]}")× |"
  echo "| Re-run, nothing changed, against the cold build | at most 0.05× | $(ratio "${med[ours_again]}" "${med[ours_cold]}")× |"
  echo "| Peak memory, cold build | under 300 MB | $((peak_kb / 1024)) MB |"
  echo "| Folder search and pages, 30,000-file tree, thumbnails done | under 1 s | ${med[tree]} s |"
} | tee "$out/results.md"
