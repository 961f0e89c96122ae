#!/usr/bin/env bash
# Photographs every kind of dialog the operator meets, in the real program on a virtual X display
# driven by xdotool, on the demo databases plus one large table (so that the progress window stays
# up long enough to be photographed with its row total). Prints the paths of the PNGs:
#   error.png       the error dialog (a date that does not exist)
#   message.png     a message ("La tabla V_MV_CPTE no existe …")
#   progress.png    the progress window with its total, rate and time left
#   finalizado.png  "Finalizado" with its details open
#   bash scripts/dialog-screenshots.sh [folder]        (default build/screenshots)
# EXPORTADOR=path/to/exportador photographs another build of the program.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/screenshots}")"
program="$(realpath -m "${EXPORTADOR:-build/app/exportador}")"
[[ -x "$program" ]] || bash scripts/build.sh
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bash scripts/demo/make-demo.sh "$work" >/dev/null
table="CREATE TABLE MOVIMIENTOS (ID INTEGER PRIMARY KEY, DETALLE TEXT, IMPORTE REAL);"
sqlite3 -bail "$work/origen.sqlite" "$table WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n
  WHERE x < 600000) INSERT INTO MOVIMIENTOS SELECT x, 'Movimiento ' || x, x * 1.5 FROM n;"
sqlite3 -bail "$work/destino.sqlite" "$table"

# Inside the virtual display. Points are pixels in the main window (its layout is fixed, see
# tests/e2e/FormPoints.h); the table list reads CLIENTES, MA_CUENTAS, MA_CUENTASADIC, MOVIMIENTOS,
# MV_ASIENTOS, V_MV_CPTE, V_MV_STOCK.
xvfb-run -a -s "-screen 0 1024x640x24 -dpi 96" bash -c '
set -euo pipefail
program=$1 work=$2 out=$3
main_title="^Exportacion de Datos a SQL Server\$"
"$program" & pid=$!
trap "kill $pid 2>/dev/null || true" EXIT

# The first visible window whose title matches $1 and that is not the main window; waits for it.
window() {
  for _ in $(seq 200); do
    for w in $(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null); do
      [[ "$w" != "${main:-}" ]] && { sleep 0.5; echo "$w"; return; }
    done
    sleep 0.1
  done
  echo "no window titled $1" >&2; exit 1
}
click() { xdotool windowfocus --sync "$main"; xdotool mousemove --sync --window "$main" "$1" "$2" click 1; sleep 0.2; }
type_into() { click "$1" "$2"; xdotool key --delay 40 ctrl+a; xdotool type --delay 4 -- "$3"; }
list() { click 448 347; xdotool key --delay 40 Home "$@"; }
shot() { sleep 0.5; import -window root "$out/$1.png"; echo "$out/$1.png"; }
shown() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$1"; }
focus() { xdotool windowfocus "$1" 2>/dev/null || true; sleep 0.2; }
# Presses $2 in window $1 until the window has closed (a key sent while the window system still
# hands the focus over may land elsewhere).
answer() { while shown "$1"; do focus "$1"; xdotool key "$2"; sleep 0.5; done; }

main=""; main=$(window "$main_title")
click 299 16                                   # "&Sql/Sql"
type_into 179 185 "$work/origen.sqlite"        # ORIGEN SQL, Base de Datos
type_into 179 305 "$work/destino.sqlite"       # DESTINO, Base de Datos
type_into 608 97 "31/02/2024"                  # Fecha Desde:
click 51 384; sleep 1                          # Conectar al Servidor

list Down Down Down Down space                 # MV_ASIENTOS, with a date that does not exist
click 211 384                                  # Importar
w=$(window "^Error\$"); shot error; answer "$w" Escape

list Down Down Down Down space Down space      # V_MV_CPTE only: the destination lacks it
click 211 384
w=$(window "^Aviso al operador!!!\$"); shot message; answer "$w" Return

list Down Down Down space Down Down space      # MOVIMIENTOS only
click 211 384
window "^Exportacion de Access a SQL\$" >/dev/null; sleep 1; shot progress
w=$(window "$main_title")
focus "$w"; xdotool key Tab; sleep 0.3; xdotool key space   # the details button follows OK
shot finalizado; answer "$w" Escape
' _ "$program" "$work" "$out"
