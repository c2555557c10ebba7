#!/usr/bin/env bash
# Builds Albumatic and runs every test; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_deps.sh $(grep -v '^#' scripts/packages.txt)
jobs=$(nproc)

echo "== build and unit tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALBUMATIC_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

echo "== core tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALBUMATIC_WERROR=ON \
  -DALBUMATIC_SANITIZE=ON -DALBUMATIC_CORE_ONLY=ON >/dev/null
cmake --build build-asan -j"$jobs" --target albumatic_tests albumatic-build albumatic_resources
# Third-party libraries keep their start-up allocations for the life of the
# process; leaks of our own code are still reported and fail the run.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan_suppressions.txt:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
(cd build-asan && ctest --output-on-failure -j"$jobs")
unset LSAN_OPTIONS ASAN_OPTIONS UBSAN_OPTIONS

echo "== fuzz targets, 60 seconds each"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DALBUMATIC_CORE_ONLY=ON -DALBUMATIC_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_settings_reader fuzz_pattern_matcher fuzz_page_text fuzz_jpeg_steps \
  fuzz_progressive_scans
for target in settings_reader pattern_matcher page_text jpeg_steps progressive_scans; do
  # New inputs go to a scratch corpus; the seeds in fuzz/corpus stay as they are.
  mkdir -p "build-fuzz/corpus/$target"
  log="build-fuzz/fuzz_$target.log"
  if ! (cd build-fuzz && "./fuzz/fuzz_$target" -max_total_time=60 -max_len=4096 -timeout=10 \
        "corpus/$target" "../fuzz/corpus/$target") >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target found a failure; the input is in build-fuzz/crash-*" >&2
    exit 1
  fi
  grep -E '^Done' "$log" || true
done

echo "== the Debian package: lintian, dpkg -i, both programs as a normal user, dpkg -r"
if [ "$(id -u)" -eq 0 ]; then
  packaging/check.sh build
else
  echo "skipped: packaging/check.sh installs and removes the package with dpkg, which needs root"
fi

echo "== all tests passed"
