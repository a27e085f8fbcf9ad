#!/bin/sh
# Installs the Debian packages the build, the tests and the demo need. Safe to run again: it only
# calls apt-get when a package is missing.
set -e
PACKAGES="build-essential binutils cmake pkg-config clang libclang-rt-dev
libx11-dev libxext-dev libxdamage-dev libxtst-dev libsqlite3-dev libssl-dev libssl3 libpng-dev zlib1g-dev libfreetype-dev fonts-dejavu-core
libgtest-dev libgmock-dev libbenchmark-dev
xvfb xdotool x11-utils x11-apps python3 sqlite3 tinyproxy-bin imagemagick
libcpp-httplib-dev libsodium-dev libpq-dev libssl-dev postgresql"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
fi
