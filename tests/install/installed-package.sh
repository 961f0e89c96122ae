#!/usr/bin/env bash
# Builds the Debian package from the build folder, checks it (lintian, the desktop entry, the
# AppStream file), installs it into a scratch root with dpkg-deb -x and runs the programs from
# there: the window program starts offscreen and keeps running, exportar copies the demo pair, and
# exportar reads an Access file through the reader installed beside it (a wrapper put in its place
# records that it was started), with the same rows as the build's own exportar and as many as
# mdbtools counts.
#
#   installed-package.sh BUILD_DIR SOURCE_DIR ACCESS_FIXTURES_DIR BUILD_EXPORTAR
set -euo pipefail
build="$1" sources="$2" fixtures="$3" built_exportar="$4"

skip() {
  if [ "${EXPORTADOR_REQUIRE_LIVE:-}" = 1 ]; then echo "FALLA: $1" >&2; exit 1; fi
  echo "se omite: $1"; exit 77
}
fail() { echo "FALLA: $*" >&2; exit 1; }
for tool in cpack dpkg-deb lintian appstreamcli desktop-file-validate sqlite3 mdb-schema mdb-count; do
  command -v "$tool" >/dev/null || skip "falta $tool (scripts/install-deps.sh)"
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The package.
(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/paquete" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb="$(ls "$scratch"/paquete/exportador_*.deb)"
echo "paquete: $(basename "$deb")"
dpkg-deb -f "$deb" Depends | tee "$scratch/depends"
for needed in libqt6widgets6 libodbc2 libpq5 libsqlite3-0 libmdb3 libgcrypt20 tdsodbc odbc-postgresql \
              qt6-translations-l10n; do
  grep -q "$needed" "$scratch/depends" || fail "Depends sin $needed"
done
lintian --fail-on error --no-tag-display-limit "$deb" | tee "$scratch/lintian.log" || fail "lintian da errores"

# Installed into a scratch root.
root="$scratch/raiz"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/exportador usr/bin/exportar usr/bin/comprobar-servidor usr/libexec/exportador/exportador-mdb-worker; do
  [ -x "$root/$f" ] || fail "falta $f"
done
desktop="$root/usr/share/applications/io.github.exportador.exportador.desktop"
desktop-file-validate "$desktop" || fail "la entrada del menú"
grep -q '^Icon=exportador$' "$desktop" || fail "la entrada del menú no da el icono"
[ -s "$root/usr/share/icons/hicolor/32x32/apps/exportador.png" ] || fail "falta el icono"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.exportador.exportador.metainfo.xml" ||
  fail "appstreamcli validate"

# The window program starts and stays up until it is stopped.
set +e
QT_QPA_PLATFORM=offscreen timeout -s TERM 5 "$root/usr/bin/exportador" >"$scratch/ventana.log" 2>&1
started=$?
set -e
[ "$started" = 124 ] || { cat "$scratch/ventana.log"; fail "la ventana terminó con $started en vez de seguir abierta"; }

# exportar on the demo pair: V_MV_CPTE is missing in the destination (status 4), the rest copied.
bash "$sources/scripts/demo/make-demo.sh" "$scratch/demo" >/dev/null
set +e
"$root/usr/bin/exportar" --base-origen "$scratch/demo/origen.sqlite" --base "$scratch/demo/destino.sqlite" --todas \
  --ignorar-duplicados --csv "$scratch/demo/filas.csv" >"$scratch/demo.out" 2>"$scratch/demo.err"
status=$?
set -e
cat "$scratch/demo.out"
[ "$status" = 4 ] || { cat "$scratch/demo.err"; fail "exportar dio $status en vez de 4 con el par de demostración"; }
grep -q "La tabla V_MV_CPTE no existe en la base de datos de destino" "$scratch/demo.err" || fail "sin aviso de V_MV_CPTE"
for t in CLIENTES MA_CUENTAS MA_CUENTASADIC MV_ASIENTOS V_MV_STOCK; do
  read_rows="$(sed -n "s/^$t: leídas \([0-9]*\),.*/\1/p" "$scratch/demo.out")"
  [ "$read_rows" = "$(sqlite3 "$scratch/demo/origen.sqlite" "SELECT count(*) FROM $t")" ] || fail "$t: leídas $read_rows"
done
[ "$(sqlite3 "$scratch/demo/destino.sqlite" 'SELECT count(*) FROM MV_ASIENTOS')" -gt 0 ] || fail "MV_ASIENTOS vacía"

# An Access file through the installed reader: a wrapper in its place notes that it was started.
access="$fixtures/testIndexCodesV1997.mdb"
[ -f "$access" ] || skip "falta $access"
worker="$root/usr/libexec/exportador/exportador-mdb-worker"
mv "$worker" "$worker.real"
printf '#!/bin/sh\ntouch "%s"\nexec "%s" "$@"\n' "$scratch/lector-instalado" "$worker.real" >"$worker"
chmod 755 "$worker"
copy_access() {  # PROGRAM DEST → stdout
  rm -f "$2"
  mdb-schema "$access" sqlite | sqlite3 "$2"
  "$1" --access "$access" --base "$2" --todas --reintentos 0
}
set +e
copy_access "$root/usr/bin/exportar" "$scratch/access-instalado.sqlite" >"$scratch/access-instalado.out" 2>"$scratch/a.err"
installed_status=$?
copy_access "$built_exportar" "$scratch/access-compilado.sqlite" >"$scratch/access-compilado.out" 2>/dev/null
built_status=$?
set -e
cat "$scratch/access-instalado.out"
[ -e "$scratch/lector-instalado" ] || fail "el programa instalado no usó el lector instalado"
[ "$installed_status" = "$built_status" ] || { cat "$scratch/a.err"; fail "estado $installed_status, compilado $built_status"; }
diff "$scratch/access-instalado.out" "$scratch/access-compilado.out" || fail "el informe difiere del programa compilado"
for t in $(mdb-tables -1 "$access"); do
  expected="$(mdb-count "$access" "$t")"
  got="$(sed -n "s/^$t: leídas \([0-9]*\),.*/\1/p" "$scratch/access-instalado.out")"
  [ "$got" = "$expected" ] || fail "$t: leídas ${got:-nada}, mdb-count dice $expected"
done
diff <(sqlite3 "$scratch/access-instalado.sqlite" .dump) <(sqlite3 "$scratch/access-compilado.sqlite" .dump) >/dev/null ||
  fail "el destino difiere del que escribe el programa compilado"
echo "paquete instalado: correcto"
