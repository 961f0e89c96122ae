#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need; does nothing when they
# are all present. Run as root on Debian 12.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev
  libsqlite3-dev sqlite3
  unixodbc unixodbc-dev odbc-postgresql libsqliteodbc tdsodbc
  mdbtools mdbtools-dev libgcrypt20-dev
  postgresql libpq-dev
  qt6-translations-l10n
  xvfb xauth imagemagick fonts-dejavu-core
  xdotool x11-utils
  pgloader
  clang libclang-rt-14-dev
  freetds-bin
  # what scripts/babelfish-test-server.sh needs to build the SQL Server test server
  bison flex libicu-dev libxml2-dev uuid-dev libossp-uuid-dev libssl-dev openjdk-17-jre-headless
  libutfcpp-dev xz-utils
  appstream lintian desktop-file-utils
)

# Node.js and npm run the independent Access reader the tests compare with (scripts/test.sh).
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
