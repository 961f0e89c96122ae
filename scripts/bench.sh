#!/usr/bin/env bash
# Measures "Importar" against the tools an operator could use instead (see README.md, "Performance"):
# builds the benchmark, starts a throwaway PostgreSQL server for the PostgreSQL pair and the
# catalogue lookup, runs every pair and prints the figures and which goals are met.
#
#   bash scripts/bench.sh                 1,000,000 rows, 3 rounds (about half an hour on 2 cores)
#   bash scripts/bench.sh 100000          a quicker run
#   bash scripts/bench.sh 1000000 --only sqlite,memory --rounds 5
#
# Everything after the row count goes to the program as it is (--pg-rows N, --access-rows N,
# --access-large-rows N, --cuentas-rows N, --rounds N,
# --only check,sqlite,postgres,access,access-large,memory,catalogue,nextday). Run
# it on an otherwise idle machine: other work slows the contenders unevenly.
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
shift || true
build=${BENCH_BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target transfer_bench >/dev/null
# The made Access file of the access-large pair is read by mdb-reader before it is timed.
MDB_READER_DIR="$PWD/$build/mdb-reader"
if [ ! -f "$MDB_READER_DIR/node_modules/mdb-reader/package.json" ]; then
    npm install --prefix "$MDB_READER_DIR" --no-audit --no-fund --loglevel=error mdb-reader@3.2.0 ||
        echo "mdb-reader could not be installed: the access-large pair will give no figures." >&2
fi
export MDB_READER_DIR
# shellcheck source=scripts/pg-test-server.sh
source scripts/pg-test-server.sh
pg_test_server_start
trap pg_test_server_stop EXIT
"$build/bench/transfer/transfer_bench" --rows "$rows" "$@"
