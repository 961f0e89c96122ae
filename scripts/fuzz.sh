#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (the main build uses g++, which has none) from
# just the sources each target needs, and runs each for a bounded time. Every input that broke a
# target is kept under build-fuzz/crashes/ and printed; turn it into a case of the GoogleTest
# suites. Usage: scripts/fuzz.sh [seconds-per-target]   (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-15}"
out=build-fuzz
mkdir -p "$out/crashes"
cxx="${FUZZ_CXX:-clang++}"
if ! command -v "$cxx" >/dev/null; then
    echo "fuzz.sh: $cxx not found (Debian packages clang and libclang-rt-14-dev)" >&2
    exit 1
fi
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I. -fPIC)
qtcore=$(pkg-config --cflags --libs Qt6Core)
qtwidgets=$(pkg-config --cflags --libs Qt6Widgets)

build() {  # name, sources…, then "--" and link flags
    local name="$1"; shift
    local sources=() link=()
    while [[ $# -gt 0 && "$1" != "--" ]]; do sources+=("$1"); shift; done
    [[ $# -gt 0 ]] && shift
    link=("$@")
    local newest=0 s
    for s in "${sources[@]}" tests/fuzz/FuzzInput.h; do
        [[ "$s" -nt "$out/$name" ]] && newest=1
    done
    if [[ ! -x "$out/$name" || $newest == 1 ]]; then
        # shellcheck disable=SC2068
        "$cxx" "${flags[@]}" ${link[@]} "${sources[@]}" ${link[@]} -o "$out/$name"
    fi
}

build sqldate_fuzz tests/fuzz/SqlDateFuzz.cpp support/Toolkit.cpp support/Dialogs.cpp dbaccess/Error.cpp \
    dbaccess/Value.cpp dbaccess/SessionRegistry.cpp dbaccess/InsertUnlessDuplicate.cpp -- "$qtwidgets"
build sourcequery_fuzz tests/fuzz/SourceQueryFuzz.cpp dbaccess/mdb/SourceQuery.cpp dbaccess/mdb/AccessErrors.cpp \
    dbaccess/sql/Quoting.cpp dbaccess/ValueCompare.cpp dbaccess/Value.cpp dbaccess/Error.cpp -- "$qtcore"
build connectionstring_fuzz tests/fuzz/ConnectionStringFuzz.cpp dbaccess/odbc/ConnectionString.cpp \
    dbaccess/ValueCompare.cpp dbaccess/Value.cpp dbaccess/Error.cpp -- "$qtcore"

status=0
for target in sqldate_fuzz sourcequery_fuzz connectionstring_fuzz; do
    corpus="$out/corpus-$target"
    mkdir -p "$corpus"
    seeds="tests/fuzz/seeds/${target%_fuzz}"
    echo "== $target, ${seconds}s"
    if ! "$out/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -print_final_stats=1 \
            -artifact_prefix="$out/crashes/$target-" "$corpus" ${seeds:+$( [[ -d $seeds ]] && echo "$seeds")} \
            2>"$out/$target.log"; then
        status=1
        echo "fuzz.sh: $target found an input that breaks it:" >&2
        grep -E "property broken|ERROR: |SUMMARY" "$out/$target.log" >&2 || tail -20 "$out/$target.log" >&2
    fi
    grep -E "stat::number_of_executed_units|stat::new_units_added" "$out/$target.log" || true
done
ls "$out/crashes" 2>/dev/null | sed 's/^/crash input: /'
exit $status
