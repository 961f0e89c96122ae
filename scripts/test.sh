#!/usr/bin/env bash
# Installs what is missing, builds, starts the throwaway servers the live tests need, runs every
# test, and stops the servers again whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

# shellcheck source=scripts/pg-test-server.sh
source scripts/pg-test-server.sh
pg_test_server_start
trap pg_test_server_stop EXIT

# Every test that needs the servers, the Access test files, the drivers or root fails here
# instead of skipping: a green run means that every test ran.
(cd build && EXPORTADOR_REQUIRE_LIVE=1 QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2)

# The fuzz targets, 15 s each: an input that breaks one fails the run and is kept under
# build-fuzz/crashes/ to become a case of the unit tests.
bash scripts/fuzz.sh 15
