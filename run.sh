#!/usr/bin/env bash
# Builds Albumatic's two programs into build/ and runs one of them.
#   ./run.sh           starts the window (needs a desktop session)
#   ./run.sh FOLDER    builds a gallery of FOLDER and prints the index page's path
# The tests are built and run by ./test.sh.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_deps.sh $(grep -v '^#' scripts/packages.txt)
# The same configuration as ./test.sh, so that neither rebuilds what the other built.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALBUMATIC_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)" --target albumatic albumatic-build albumatic_resources >/dev/null
if [ $# -gt 0 ]; then
  exec build/albumatic-build "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "The window needs a desktop session (no display found); build a gallery from the command line with: ./run.sh FOLDER" >&2
  exit 1
fi
exec build/albumatic
