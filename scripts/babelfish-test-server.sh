#!/usr/bin/env bash
# Sourced by test.sh (and usable by hand: `source scripts/babelfish-test-server.sh;
# babelfish_test_server_start`): builds once per machine, starts and stops a throwaway server that
# speaks SQL Server's protocol (TDS) and T-SQL, so that the SQL Server road of the program answers
# a live server in every test run. The server is Babelfish (PostgreSQL with extensions), built from
# the pinned sources in ../shared/vendor/babelfish; it is not SQL Server, and where the two differ
# the README's table "Where Babelfish is not SQL Server" says so.
#
# The build is cached outside the checkout, in $EXPORTADOR_BABELFISH_CACHE (default
# /var/cache/exportador), in a folder named after a checksum of the sources and of their build
# script, so a new checkout reuses it and a change of the sources builds again. Building needs root
# (the build installs its Debian packages) and takes 15 to 25 minutes on 2 cores.
#
# The cluster lives in a fresh temporary folder owned by the postgres user, listens on 127.0.0.1
# only, on free ports (one for PostgreSQL's own protocol, one for TDS), and is removed at stop. A
# copy of the freshly initialised cluster is kept, stopped, as a template, so that a test can start
# a server of its own in a second (EXPORTADOR_TEST_BABELFISH_TEMPLATE) and stop it as a crash
# would, without disturbing the others.
#
# Exported for the tests (as an operator would type them in the window's fields):
#   EXPORTADOR_TEST_MSSQL           127.0.0.1,PORT (the TDS port)
#   EXPORTADOR_TEST_MSSQL_USER      the login, allowed to create databases
#   EXPORTADOR_TEST_MSSQL_PASSWORD  its password, new at every start
#   EXPORTADOR_TEST_MSSQL_DATABASE  master
#   EXPORTADOR_TEST_BABELFISH_BIN   the server's programs (pg_ctl, postgres)
#   EXPORTADOR_TEST_BABELFISH_TEMPLATE  a stopped copy of the initialised cluster

babelfish_test_server__sources() {
    local here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    echo "${EXPORTADOR_BABELFISH_SOURCES:-$here/../shared/vendor/babelfish}"
}

# The folder the build goes to (it exists once the build has finished).
babelfish_test_server__prefix() {
    local sources key
    sources=$(babelfish_test_server__sources)
    key=$(cat "$sources/build.sh" "$sources"/*.tar.xz | sha256sum | cut -c1-16)
    echo "${EXPORTADOR_BABELFISH_CACHE:-/var/cache/exportador}/babelfish-$key"
}

# True when the sources are beside the checkout.
babelfish_test_server_available() {
    [ -f "$(babelfish_test_server__sources)/build.sh" ]
}

# Builds into the cache unless the build is there already. The build goes to a ".part" folder that
# is renamed only when it finished, so an interrupted build is never taken for a whole one.
babelfish_test_server_build() {
    local sources prefix started_at
    sources=$(babelfish_test_server__sources)
    prefix=$(babelfish_test_server__prefix)
    [ -x "$prefix/bin/postgres" ] && return 0
    started_at=$(date +%s)
    echo "Building the SQL Server test server (Babelfish) into $prefix; this takes 15 to 25 minutes once per machine."
    rm -rf "$prefix.part" "$prefix.work"
    mkdir -p "$(dirname "$prefix")"
    if ! bash "$sources/build.sh" "$prefix.part" "$prefix.work" >"$prefix.build.log" 2>&1; then
        cat "$prefix.build.log" >&2
        return 1
    fi
    # PostgreSQL records its install folder in pg_config only; the server finds its extensions
    # relative to its own binary, so the renamed folder works as it is.
    mv "$prefix.part" "$prefix"
    rm -rf "$prefix.work"
    echo "Babelfish built in $(($(date +%s) - started_at)) s"
}

babelfish_test_server__as_owner() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u postgres -- env LD_LIBRARY_PATH="$BABELFISH_TEST_SERVER_PREFIX/lib" "$@"
    else
        env LD_LIBRARY_PATH="$BABELFISH_TEST_SERVER_PREFIX/lib" "$@"
    fi
}

babelfish_test_server__free_port() {
    python3 - <<'EOF' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
EOF
}

# Starts the cluster in $1 on free ports; sets BABELFISH_TEST_SERVER_PORT and _TDS_PORT.
babelfish_test_server__run() {
    local data=$1 log=$2 attempt pgport tdsport
    for attempt in 1 2 3; do
        pgport=$(babelfish_test_server__free_port)
        tdsport=$(babelfish_test_server__free_port)
        [ "$pgport" = "$tdsport" ] && continue
        if babelfish_test_server__as_owner "$BABELFISH_TEST_SERVER_PREFIX/bin/pg_ctl" -D "$data" -l "$log" -w -t 60 \
            -o "-p $pgport -c babelfishpg_tds.port=$tdsport" start >/dev/null; then
            BABELFISH_TEST_SERVER_PORT=$pgport
            BABELFISH_TEST_SERVER_TDS_PORT=$tdsport
            return 0
        fi
    done
    cat "$log" >&2
    return 1
}

babelfish_test_server_start() {
    local started_at dir prefix bin password
    started_at=$(date +%s)
    prefix=$(babelfish_test_server__prefix)
    [ -x "$prefix/bin/postgres" ] || babelfish_test_server_build || return 1
    BABELFISH_TEST_SERVER_PREFIX=$prefix
    bin=$prefix/bin
    dir=$(mktemp -d /tmp/exportador-bbf.XXXXXX)
    [ "$(id -u)" = 0 ] && chown postgres: "$dir"
    chmod 700 "$dir"

    babelfish_test_server__as_owner "$bin/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 \
        --auth-local=trust --auth-host=md5 --no-sync >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2
        return 1
    }
    # TDS logins are checked with md5 (the server refuses scram-sha-256 for them).
    cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$dir'
shared_preload_libraries = 'babelfishpg_tds'
password_encryption = md5
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
    babelfish_test_server__run "$dir/data" "$dir/server.log" || return 1

    # The password is new at every start and travels to psql on its standard input, never on a
    # command line.
    password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | cut -c1-20)
    babelfish_test_server__as_owner "$bin/psql" -h "$dir" -p "$BABELFISH_TEST_SERVER_PORT" -U postgres -d postgres \
        -qAt -v ON_ERROR_STOP=1 >"$dir/setup.log" 2>&1 <<EOF || { cat "$dir/setup.log" >&2; return 1; }
CREATE USER prueba WITH SUPERUSER CREATEDB CREATEROLE PASSWORD '$password' INHERIT;
CREATE DATABASE babelfish OWNER prueba;
\c babelfish
SET allow_system_table_mods = ON;
CREATE EXTENSION IF NOT EXISTS "babelfishpg_tds" CASCADE;
GRANT ALL ON SCHEMA sys TO prueba;
ALTER SYSTEM SET babelfishpg_tsql.database_name = 'babelfish';
ALTER SYSTEM SET babelfishpg_tsql.migration_mode = 'multi-db';
SELECT pg_reload_conf();
CALL sys.initialize_babelfish('prueba');
EOF

    # The template: the initialised cluster, stopped, copied once.
    babelfish_test_server__as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || return 1
    cp -a "$dir/data" "$dir/template"
    babelfish_test_server__run "$dir/data" "$dir/server.log" || return 1

    BABELFISH_TEST_SERVER_DIR=$dir
    export EXPORTADOR_TEST_MSSQL="127.0.0.1,$BABELFISH_TEST_SERVER_TDS_PORT"
    export EXPORTADOR_TEST_MSSQL_USER=prueba
    export EXPORTADOR_TEST_MSSQL_PASSWORD=$password
    export EXPORTADOR_TEST_MSSQL_DATABASE=master
    export EXPORTADOR_TEST_BABELFISH_BIN=$bin
    export EXPORTADOR_TEST_BABELFISH_TEMPLATE=$dir/template
    echo "SQL Server test server (Babelfish) on 127.0.0.1:$BABELFISH_TEST_SERVER_TDS_PORT, started in" \
        "$(($(date +%s) - started_at)) s"
}

babelfish_test_server_stop() {
    [ -n "${BABELFISH_TEST_SERVER_DIR:-}" ] || return 0
    babelfish_test_server__as_owner "$BABELFISH_TEST_SERVER_PREFIX/bin/pg_ctl" -D "$BABELFISH_TEST_SERVER_DIR/data" \
        -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$BABELFISH_TEST_SERVER_DIR"
    unset BABELFISH_TEST_SERVER_DIR EXPORTADOR_TEST_MSSQL EXPORTADOR_TEST_MSSQL_USER EXPORTADOR_TEST_MSSQL_PASSWORD \
        EXPORTADOR_TEST_MSSQL_DATABASE EXPORTADOR_TEST_BABELFISH_BIN EXPORTADOR_TEST_BABELFISH_TEMPLATE
}
