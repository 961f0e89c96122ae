#!/usr/bin/env bash
# Creates the demo databases in a folder (default ./demo), replacing any earlier ones, and prints
# what to type into the window to copy from one to the other:
#   origen.sqlite   the source, from source.sql
#   destino.sqlite  the destination, from destination.sql
# Both are plain SQLite files built by the sqlite3 shell, the same on every run.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
folder="${1:-demo}"
mkdir -p "$folder"
folder="$(cd "$folder" && pwd)"
source_db="$folder/origen.sqlite"
dest_db="$folder/destino.sqlite"

rm -f "$source_db" "$dest_db"
sqlite3 -bail "$source_db" <"$here/source.sql"
sqlite3 -bail "$dest_db" <"$here/destination.sql"

count() { sqlite3 "$source_db" "SELECT count(*) FROM $1"; }

cat <<EOF
Demo databases in $folder
  source:      $source_db
               CLIENTES $(count CLIENTES), MA_CUENTAS $(count MA_CUENTAS), MA_CUENTASADIC $(count MA_CUENTASADIC), MV_ASIENTOS $(count MV_ASIENTOS), V_MV_CPTE $(count V_MV_CPTE), V_MV_STOCK $(count V_MV_STOCK) rows
  destination: $dest_db
               the same tables except V_MV_CPTE

What to type in the window
  1. Origen de Datos:  choose "Sql/Sql".
  2. ORIGEN SQL        Servidor: (leave empty)   Base de Datos: $source_db
                       Usuario, PassWord: (leave empty)
  3. DESTINO           Servidor: (leave empty)   Base de Datos: $dest_db
                       Usuario, PassWord: (leave empty)
  4. Press "Conectar al Servidor": the list shows CLIENTES, MA_CUENTAS, MA_CUENTASADIC,
     MV_ASIENTOS, V_MV_CPTE and V_MV_STOCK.
  5. Click the tables to copy. Optionally type 01/07/2024 in "Fecha Desde:" to copy only the
     movements (MV_ASIENTOS, V_MV_STOCK, V_MV_CPTE) from 1 July 2024 on.
  6. Press "Importar" and answer each message with "Aceptar":
     - "Finalizado" after every table (its details count the rows read, inserted, updated and skipped);
     - "La tabla V_MV_CPTE no existe en la base de datos de destino" for the missing table.
What to look for in $dest_db afterwards
  - CLIENTES: 80 customers; the second copy of C0042 hits the key (tick "Ignorar Datos
    Duplicados" to drop such rows without touching the first).
  - MA_CUENTAS: 1.1.01.001, 1.1.01.003 and 2.1.01.001 now carry the source's names; 9.9.99.999 stays.
  - MV_ASIENTOS: IDs from 10001 on, null CABIMPORTE written as 0, no USUARIO column.
Look with: sqlite3 $dest_db 'SELECT * FROM MA_CUENTAS'
EOF
