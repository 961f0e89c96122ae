#!/usr/bin/env bash
# Installs what is missing, builds, starts the throwaway servers the live tests need, runs every
# test, and stops the servers again whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The server that speaks SQL Server's protocol (Babelfish) is built once per machine from the
# sources beside the project, into a cache outside the checkout. Where it is not built yet, it is
# built at the same time as the program: each build has long stretches on one core.
# shellcheck source=scripts/babelfish-test-server.sh
source scripts/babelfish-test-server.sh
babelfish_build_pid=""
if [ -n "${EXPORTADOR_TEST_MSSQL:-}" ]; then
    echo "SQL Server cases run against the server named in EXPORTADOR_TEST_MSSQL."
elif ! babelfish_test_server_available; then
    echo "The SQL Server test server's sources are not in ../shared/vendor/babelfish: the SQL Server cases are skipped."
    export EXPORTADOR_NO_SQLSERVER_SOURCES=1
else
    babelfish_test_server_build &
    babelfish_build_pid=$!
fi

bash scripts/build.sh

# shellcheck source=scripts/pg-test-server.sh
source scripts/pg-test-server.sh
pg_test_server_start
trap 'pg_test_server_stop; babelfish_test_server_stop' EXIT
if [ -n "$babelfish_build_pid" ]; then
    wait "$babelfish_build_pid"
    babelfish_test_server_start
fi

# The independent Access reader that every value the Access engine reads is compared with: the
# npm package mdb-reader, at a pinned version, kept beside the build and never in the sources.
MDB_READER_DIR="$PWD/build/mdb-reader"
if [ ! -f "$MDB_READER_DIR/node_modules/mdb-reader/package.json" ]; then
    npm install --prefix "$MDB_READER_DIR" --no-audit --no-fund --loglevel=error mdb-reader@3.2.0
fi
export MDB_READER_DIR

# The real Access test files live beside the project (../shared/fixtures/access), never in it. A
# checkout made without them runs everything else and says here that the Access tests were skipped.
if [ ! -d ../shared/fixtures/access ]; then
    echo "The Access test files are not in ../shared/fixtures/access: the tests that read them are skipped."
    export EXPORTADOR_NO_ACCESS_FIXTURES=1
fi

# Every test that needs the servers, the Access test files, the drivers or root fails here
# instead of skipping: a green run means that every test ran.
(cd build && EXPORTADOR_REQUIRE_LIVE=1 QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2)

# The fuzz targets, 15 s each: an input that breaks one fails the run and is kept under
# build-fuzz/crashes/ to become a case of the unit tests.
bash scripts/fuzz.sh 15
