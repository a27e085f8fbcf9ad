#!/bin/sh
# Installs what is needed, builds the program and the demo bundle (Release) and runs the demo.
# Without an X display it runs under Xvfb, saves a screenshot to out/demo.png and stops.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/release -j "$JOBS"
mkdir -p out
BUNDLE=build/release/examples/demo.zad
[ -f "$BUNDLE" ] || BUNDLE=build/release/examples/demo/demo.zad
cd out
if [ -n "$DISPLAY" ]; then
  exec ../build/release/lumo "../$BUNDLE" "$@"
fi
DISPLAY_NUMBER=${LUMO_DEMO_DISPLAY:-:77}
Xvfb "$DISPLAY_NUMBER" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill $LUMO $XVFB 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$DISPLAY_NUMBER ../build/release/lumo "../$BUNDLE" "$@" &
LUMO=$!
sleep 3
DISPLAY=$DISPLAY_NUMBER ../build/release/tools/screenshot/lumo-screenshot demo.png
echo "screenshot written to $(pwd)/demo.png"
