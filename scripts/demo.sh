#!/bin/sh
# Installs what is needed, builds the program and the demo bundle (Release) and runs the demo.
# The reference server (lumo-server) answers the demo's server pages and its Sync on
# 127.0.0.1:8080 (the port in the demo's config.ini). Log on as "demo" with an empty password.
# Without an X display it runs under Xvfb, logs on, saves screenshots of the logon and home pages
# to out/demo.png and out/demo-home.png and stops.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/release -j "$JOBS"
mkdir -p out
BUNDLE=build/release/examples/demo.zad
[ -f "$BUNDLE" ] || BUNDLE=build/release/examples/demo/demo.zad
# A fresh copy each run: the program keeps its database and saved settings beside the bundle.
cp "$BUNDLE" out/demo.zad
rm -f out/demo.zad.db
# The reference server with the demo application published, the user "demo" (empty password)
# and the product list: the server pages and the menu's Sync work against it.
SERVER_TOOL=build/release/tools/lumo-server/lumo-server
rm -rf out/server
$SERVER_TOOL adduser --data out/server lumoss demo --password ''
$SERVER_TOOL publish --data out/server lumoss examples/demo/server/lumoss
$SERVER_TOOL import --data out/server lumoss products examples/demo/server/products.txt >/dev/null
$SERVER_TOOL --data out/server --port 8080 </dev/null >out/server.txt 2>&1 &
SERVER=$!
LUMO=""
XVFB=""
trap 'kill $LUMO $SERVER $XVFB 2>/dev/null || true' EXIT
cd out
if [ -n "$DISPLAY" ]; then
  ../build/release/lumo demo.zad "$@"
  exit 0
fi
DISPLAY_NUMBER=${LUMO_DEMO_DISPLAY:-:77}
Xvfb "$DISPLAY_NUMBER" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
sleep 1
export DISPLAY=$DISPLAY_NUMBER
../build/release/lumo demo.zad "$@" &
LUMO=$!
sleep 3
../build/release/tools/screenshot/lumo-screenshot demo.png
echo "screenshot of the logon page written to $(pwd)/demo.png"
# Log on as demo: the user id field, then the Logon button of the logon page.
WINDOW=$(xdotool search --class '^Lumo$' | head -n 1)
if [ -n "$WINDOW" ]; then
  # (presses closer than 300 ms count as a double press)
  xdotool mousemove --window "$WINDOW" 100 61 click 1
  sleep 0.5
  xdotool type --delay 30 demo
  sleep 0.5
  xdotool mousemove --window "$WINDOW" 103 97 click 1
  sleep 2
  ../build/release/tools/screenshot/lumo-screenshot demo-home.png
  echo "screenshot of the home page written to $(pwd)/demo-home.png"
fi
