#!/usr/bin/env bash
# The limits that hold on every road, measured: the peak memory of a run over
# pictures of every hard shape, and the time of the JPEG short road.
#
#   bench/limits.sh                      build, make the fixtures, measure
#   BENCH_BASELINE=/path/albumatic-build bench/limits.sh
#                                        also time another build of the program
#
# The engine claims at most 256 MB for decoding, whatever the number of
# workers; ImageMagick is held to 128 MB by its policy. A run stays under
# 512 MB (thumbs::kRunPeakMemory). Not part of ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cores=$(nproc)
fixtures=$root/bench/corpus/limits
photos=$root/bench/corpus/limits_photos
out=$root/bench/out
mkdir -p "$out"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$cores" --target albumatic-build albumatic_resources >/dev/null
ours=$root/build/albumatic-build
settings=$root/resources/qvsettings.ins
templates=$root/resources

# ---- fixtures -------------------------------------------------------------------
# A PNG of zero rows, deflated: WIDTH HEIGHT BIT_DEPTH COLOUR_TYPE INTERLACE FILE.
zero_png() {
  python3 - "$@" <<'PY'
import struct, sys, zlib
w, h, depth, ctype, interlace, path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
channels = {0: 1, 2: 3, 4: 2, 6: 4}[ctype]
row = b"\0" * (1 + (w * channels * depth + 7) // 8)
z = zlib.compressobj(1)
data = b"".join(z.compress(row) for _ in range(h)) + z.flush()
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, interlace))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))
PY
}

if [ ! -f "$fixtures/.done" ]; then
  rm -rf "$fixtures" && mkdir -p "$fixtures"
  echo "making the fixtures in $fixtures" >&2
  zero_png 10000000 10 16 2 0 "$fixtures/wide16_at_the_pixel_limit.png"   # refused: 60 MB a row
  zero_png 1000000 40 8 2 0 "$fixtures/wide_3mb_rows.png"
  zero_png 10 10000000 8 2 0 "$fixtures/tall.png"
  zero_png 10 10000000 16 6 0 "$fixtures/tall16_alpha.png"
  for i in 1 2; do
    vips black "$fixtures/deep.v" 5000 4000 --bands 4
    vips linear "$fixtures/deep.v" "$fixtures/deep16.v" 1 $((i * 9000)) --uchar=false
    vips cast "$fixtures/deep16.v" "$fixtures/deep16b.v" ushort
    vips copy "$fixtures/deep16b.v" "$fixtures/alpha16_$i.png[interlace]" --interpretation rgb16
    vips copy "$fixtures/deep16b.v" "$fixtures/alpha16_flat_$i.png" --interpretation rgb16
    vips gaussnoise "$fixtures/noise.v" 8000 8000
    vips cast "$fixtures/noise.v" "$fixtures/noise8.v" uchar
    vips bandjoin "$fixtures/noise8.v $fixtures/noise8.v $fixtures/noise8.v" "$fixtures/noise3.v"
    vips copy "$fixtures/noise3.v" "$fixtures/progressive_$i.jpg[interlace,Q=85]"
    vips copy "$fixtures/noise3.v" "$fixtures/interlaced8_$i.png[interlace,compression=1]"
  done
  rm -f "$fixtures"/*.v
  touch "$fixtures/.done"
fi

peak() {  # prints "seconds peak_kb" for a build over folder $2 with program $1
  rm -f "$2"/th_* "$2"/Th*_pic.htm "$2"/picindex.htm
  /usr/bin/time -f "%e %M" -o "$out/time.txt" "$1" --settings "$settings" --templates "$templates" \
    --pattern "*.png;*.jpg" "$2" >/dev/null 2>"$out/limits_err.txt" || true
  cat "$out/time.txt"
}

echo "Measured $(date -u +%Y-%m-%d) on $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $cores cores."
echo
echo "| Fixture | Seconds | Peak memory (MB) | Thumbnail |"
echo "|---|---:|---:|---|"
for f in "$fixtures"/*.png "$fixtures"/*.jpg; do
  case "$f" in */th_*) continue ;; esac
  one=$out/limits_one
  rm -rf "$one" && mkdir -p "$one" && ln -s "$f" "$one/"
  # The search does not follow links to files either: copy instead.
  rm "$one/$(basename "$f")" && cp "$f" "$one/"
  read -r secs kb < <(peak "$ours" "$one")
  made=$([ -f "$one/th_$(basename "$f")" ] && echo made || echo "refused: $(grep -o 'it is [^;]*\|decoding it[^;]*' "$out/limits_err.txt" | head -1)")
  echo "| $(basename "$f") | $secs | $((kb / 1024)) | $made |"
done
read -r secs kb < <(peak "$ours" "$fixtures")
echo "| all of them in one run ($cores workers) | $secs | $((kb / 1024)) | |"
echo
echo "Peak memory guaranteed for a run: 512 MB."

# ---- the JPEG short road's speed ------------------------------------------------------
if [ ! -f "$photos/.done" ]; then
  rm -rf "$photos" && mkdir -p "$photos"
  for i in $(seq 1 24); do
    vips gaussnoise "$photos/n.v" 4000 3000 --sigma 40
    vips gaussblur "$photos/n.v" "$photos/b.v" 2
    vips cast "$photos/b.v" "$photos/c.v" uchar
    vips bandjoin "$photos/c.v $photos/c.v $photos/c.v" "$photos/photo_$i.jpg[Q=90]"
  done
  rm -f "$photos"/*.v
  touch "$photos/.done"
fi
time_jpegs() {  # median of 5 cold builds of the JPEG photos
  for r in 1 2 3 4 5; do
    rm -f "$photos"/th_* "$photos"/Th*_pic.htm "$photos"/picindex.htm
    /usr/bin/time -f "%e" -o "$out/time.txt" "$1" --settings "$settings" --templates "$templates" \
      --pattern "*.jpg" "$photos" >/dev/null 2>&1
    cat "$out/time.txt"
  done | sort -n | sed -n 3p
}
echo
echo "| JPEG short road, 24 photos of 12 megapixels | Median of 5 (s) |"
echo "|---|---:|"
echo "| this build | $(time_jpegs "$ours") |"
if [ -n "${BENCH_BASELINE:-}" ]; then
  echo "| $BENCH_BASELINE | $(time_jpegs "$BENCH_BASELINE") |"
fi
