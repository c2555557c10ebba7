#!/usr/bin/env bash
# Builds Albumatic into build/ and runs it.
#   ./run.sh           starts the window
#   ./run.sh FOLDER    builds a gallery of FOLDER and prints the index page's path
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_deps.sh $(grep -v '^#' scripts/packages.txt)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
if [ $# -gt 0 ]; then
  exec build/albumatic-build "$@"
fi
if [ -x build/albumatic ]; then
  exec build/albumatic
fi
echo "The window is not built here. Build a gallery with: ./run.sh FOLDER" >&2
