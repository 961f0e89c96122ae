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
#
# The SQL Server pair (sqlserver_bench: the transfer into Babelfish beside freebcp) runs when
# `--only` names `sqlserver`, or when no `--only` is given and the server's sources are beside the
# checkout; it starts the Babelfish test server (built once per machine, 15 to 25 minutes) and
# stops it at the end. `--sqlserver-rows N` sets its row count (50,000 unless given);
# --rounds and --cuentas-rows go to it too.
#
#   bash scripts/bench.sh 50000 --only sqlserver --rounds 3
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
shift || true
# Split the arguments between the two programs: "sqlserver" in --only is sqlserver_bench's.
transfer_args=()
sqlserver_args=()
sqlserver_rows=50000
only=""
only_given=0
while [ $# -gt 0 ]; do
    case $1 in
    --only)
        only_given=1
        only=$2
        shift 2
        ;;
    --sqlserver-rows)
        sqlserver_rows=$2
        shift 2
        ;;
    --rounds | --cuentas-rows)
        transfer_args+=("$1" "$2")
        sqlserver_args+=("$1" "$2")
        shift 2
        ;;
    *)
        transfer_args+=("$1")
        shift
        ;;
    esac
done
run_transfer=1
run_sqlserver=0
# shellcheck source=scripts/babelfish-test-server.sh
source scripts/babelfish-test-server.sh
if [ "$only_given" = 1 ]; then
    rest=$(tr ',' '\n' <<<"$only" | { grep -v -x sqlserver || true; } | paste -sd, -)
    if [ "$rest" != "$only" ]; then run_sqlserver=1; fi
    if [ -z "$rest" ]; then run_transfer=0; else transfer_args+=(--only "$rest"); fi
elif babelfish_test_server_available; then
    run_sqlserver=1
fi
build=${BENCH_BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$run_transfer" = 1 ]; then cmake --build "$build" -j2 --target transfer_bench >/dev/null; fi
if [ "$run_sqlserver" = 1 ]; then cmake --build "$build" -j2 --target sqlserver_bench >/dev/null; fi
# shellcheck source=scripts/pg-test-server.sh
source scripts/pg-test-server.sh
trap 'pg_test_server_stop; babelfish_test_server_stop' EXIT
status=0
if [ "$run_transfer" = 1 ]; then
    # The made Access file of the access-large pair is read by mdb-reader before it is timed.
    MDB_READER_DIR="$PWD/$build/mdb-reader"
    if [ ! -f "$MDB_READER_DIR/node_modules/mdb-reader/package.json" ]; then
        npm install --prefix "$MDB_READER_DIR" --no-audit --no-fund --loglevel=error mdb-reader@3.2.0 ||
            echo "mdb-reader could not be installed: the access-large pair will give no figures." >&2
    fi
    export MDB_READER_DIR
    pg_test_server_start
    "$build/bench/transfer/transfer_bench" --rows "$rows" "${transfer_args[@]}" || status=$?
    pg_test_server_stop
fi
if [ "$run_sqlserver" = 1 ]; then
    babelfish_test_server_start
    # The same server's PostgreSQL port (the check reads the copies there with psql) and its data
    # folder (its processor time).
    export EXPORTADOR_TEST_BABELFISH_PG_PORT=$BABELFISH_TEST_SERVER_PORT
    export EXPORTADOR_TEST_BABELFISH_DATA=$BABELFISH_TEST_SERVER_DIR/data
    "$build/bench/sqlserver/sqlserver_bench" --rows "$sqlserver_rows" "${sqlserver_args[@]}" || status=$?
fi
exit "$status"
