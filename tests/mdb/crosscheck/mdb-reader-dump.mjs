// Prints every value of every user table of one Access file as mdb-reader reads it, one cell a
// line: table, row number, column, mdb-reader's type of the column, value, separated by tabs, so
// that the engine's cross-check test (MdbReaderCrossCheckTest.cpp) compares each cell as what it
// is: text as text, decimals digit for digit, doubles as doubles. Values are written in plain
// forms: \N for null (a text "NULL" stays text) · true/false · integers and decimals as digits ·
// doubles in their shortest exact form · dates as YYYY-MM-DD HH:MM:SS.fff (UTC) · binary as
// upper-case hex · attachments as their file names joined with "; " · text with \\ \t \n \r
// escaped.
//   node mdb-reader-dump.mjs FILE [PASSWORD]   (mdb-reader resolved from NODE_PATH or cwd)
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";

const require = createRequire(pathToFileURL(process.cwd() + "/").href);
const { default: MDBReader } = await import(pathToFileURL(require.resolve("mdb-reader")).href);

const escape = (s) => s.replace(/\\/g, "\\\\").replace(/\t/g, "\\t").replace(/\n/g, "\\n").replace(/\r/g, "\\r");
const pad = (n, w) => String(n).padStart(w, "0");

function canonical(value) {
    if (value === null || value === undefined) return "\\N";
    if (typeof value === "boolean") return String(value);
    if (typeof value === "bigint") return value.toString();
    if (typeof value === "number") return Number.isInteger(value) ? value.toFixed(0) : String(value);
    if (value instanceof Date) {
        const d = value;
        return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1, 2)}-${pad(d.getUTCDate(), 2)} ` +
            `${pad(d.getUTCHours(), 2)}:${pad(d.getUTCMinutes(), 2)}:${pad(d.getUTCSeconds(), 2)}.${pad(d.getUTCMilliseconds(), 3)}`;
    }
    if (Buffer.isBuffer(value)) return value.toString("hex").toUpperCase();
    if (Array.isArray(value)) return escape(value.map((a) => a.name).join("; "));
    return escape(String(value));
}

const [file, password] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file), password ? { password } : {});
for (const name of reader.getTableNames()) {
    const table = reader.getTable(name);
    const columns = table.getColumns();
    table.getData().forEach((row, r) => {
        for (const c of columns)
            process.stdout.write(`${escape(name)}\t${r}\t${escape(c.name)}\t${c.type}\t${canonical(row[c.name])}\n`);
    });
}
