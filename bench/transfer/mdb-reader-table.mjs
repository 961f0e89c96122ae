// One table of an Access file as mdb-reader reads it, for the benchmark's check of an Access copy:
// a first line with the columns as a JSON array of [name, type] (mdb-reader's own type names),
// then one JSON array a row, each value typed: null, a number, true/false, a text (currency and
// decimal values as their exact decimal text, big integers as digits), a date as
// "YYYY-MM-DD HH:MM:SS.fff" (UTC, as stored), binary as {"hex": "..."}.
//   node mdb-reader-table.mjs FILE TABLE   (mdb-reader resolved from the current folder)
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";

const require = createRequire(pathToFileURL(process.cwd() + "/").href);
const { default: MDBReader } = await import(pathToFileURL(require.resolve("mdb-reader")).href);

const pad = (n, w) => String(n).padStart(w, "0");
function typed(value) {
    if (value === null || value === undefined) return null;
    if (typeof value === "bigint") return value.toString();
    if (value instanceof Date)
        return `${pad(value.getUTCFullYear(), 4)}-${pad(value.getUTCMonth() + 1, 2)}-${pad(value.getUTCDate(), 2)} ` +
            `${pad(value.getUTCHours(), 2)}:${pad(value.getUTCMinutes(), 2)}:${pad(value.getUTCSeconds(), 2)}.` +
            `${pad(value.getUTCMilliseconds(), 3)}`;
    if (Buffer.isBuffer(value)) return { hex: value.toString("hex").toUpperCase() };
    return value;
}

const [file, name] = process.argv.slice(2);
const table = new MDBReader(readFileSync(file)).getTable(name);
const columns = table.getColumns();
const out = [JSON.stringify(columns.map((c) => [c.name, c.type]))];
for (const row of table.getData()) out.push(JSON.stringify(columns.map((c) => typed(row[c.name]))));
process.stdout.write(out.join("\n") + "\n");
