// The recordset keeps rows in a queue whose front is the current row. A streamed (forward-only,
// read-only) recordset holds at most that one row and pulls the next from the engine cursor on
// MoveNext; every other kind reads its whole (small) result at open and releases the cursor, so
// that writes on the same connection never meet an unfinished result. Rows behind the current one
// are dropped: nothing moves backwards.
//
// A copy moves a million rows through here, so the per-row work avoids allocating: the row MoveNext
// drops becomes the storage the next fetch fills, and the pending values of an edit keep the
// storage of the row before them. Texts are then written over texts of about the same size.
#include "dbaccess/Recordset.h"

#include <algorithm>
#include <deque>
#include <optional>

namespace dbaccess {

namespace {

Error closedError(const char* source) {
    return Error(errc::ObjectClosed, "No se permite realizar la operación si el objeto está cerrado.", source);
}
Error noCurrentRecord(const char* source) {
    return Error(errc::NoCurrentRecord,
                 "BOF o EOF es True, o el registro actual se eliminó. La operación solicitada requiere un "
                 "registro actual.",
                 source);
}
Error itemNotFound(const char* source) {
    return Error(errc::ItemNotFound,
                 "No se encontró el elemento en la colección que corresponde al nombre o al ordinal solicitado.", source);
}
Error notAllowed(const char* source, const std::string& why) {
    return Error(errc::OperationNotAllowed, "No se permite realizar la operación en este contexto: " + why + ".", source);
}

const Value kNull;  // what a field of a new row reads before it is set

}  // namespace

struct Recordset::Impl {
    enum class Edit { None, Existing, New };

    Connection* conn = nullptr;
    Session* session = nullptr;  // the session the rows came from
    bool open = false;
    bool writable = false;
    std::vector<ColumnInfo> columns;
    std::vector<std::string> leftOut;
    Fields fields;
    std::unique_ptr<Cursor> cursor;  // only while streaming
    std::deque<std::vector<Value>> rows;
    std::vector<Value> spareRow;  // the row MoveNext dropped last: storage for the next fetch
    std::optional<Error> deferredFailure;  // a fetch that failed while reading ahead
    bool hadRow = false;  // some row has been current: BOF is then false for good

    Edit edit = Edit::None;
    // The pending values. Only those marked in `dirty` mean anything; the others are left over from
    // an earlier row and kept only so that setting a field reuses their storage.
    std::vector<Value> buffer;
    std::vector<char> dirty;  // which values were set in the pending edit

    std::string baseTable;
    mutable std::optional<std::vector<std::string>> keyColumns;

    int autoIncrementColumn = -1;  // the field the engine numbers, if any

    // Reused from one insert to the next.
    std::vector<char> insertDirty;
    std::vector<std::string> insertNames;
    std::uint64_t insertListId = 0;  // names insertNames (with baseTable) to the session
    std::vector<Value> insertValues;

    // The last batch's field positions, and the names and list id they stand for.
    std::vector<std::int16_t> batchPositions;
    std::vector<std::string> batchNames;
    std::uint64_t batchListId = 0;

    void requireOpen(const char* source) const {
        if (!open) throw closedError(source);
    }

    // The session, checked to be the one this recordset was opened on.
    Session& liveSession(const char* source) const {
        requireOpen(source);
        if (!conn->IsOpen() || &conn->session() != session) throw closedError(source);
        return *session;
    }

    template <class Op>
    auto call(const char* source, Op&& op) {
        liveSession(source);
        return conn->call(std::forward<Op>(op));
    }

    bool fetchNext() {
        if (!cursor) return false;
        return keepFetched(call("Recordset", [&](Session&) { return cursor->next(spareRow); }));
    }

    // After a fetch: the row it filled joins the held rows, or the rows are over.
    bool keepFetched(bool got) {
        if (!got) {
            cursor.reset();
            return false;
        }
        rows.push_back(std::move(spareRow));
        hadRow = true;
        return true;
    }

    // A fetch for reading ahead: a failure is kept, not thrown, and not yet the connection's.
    bool fetchAhead() {
        if (!cursor || deferredFailure) return false;
        liveSession("Recordset");
        bool got = false;
        try {
            got = cursor->next(spareRow);
        } catch (const Error& e) {
            deferredFailure = e;
            return false;
        }
        return keepFetched(got);
    }

    // The next row for MoveNext: a failure kept while reading ahead is thrown now, through the
    // connection, as the fetch would have thrown it here.
    void fetchForMove() {
        if (deferredFailure) {
            Error failure = std::move(*deferredFailure);
            deferredFailure.reset();
            call("Recordset", [&](Session&) -> int { throw failure; });
        }
        fetchNext();
    }

    void reset() {
        deferredFailure.reset();
        batchPositions.clear();
        batchNames.clear();
        cursor.reset();
        rows.clear();
        spareRow.clear();
        columns.clear();
        edit = Edit::None;
        buffer.clear();
        dirty.clear();
        baseTable.clear();
        keyColumns.reset();
        insertDirty.clear();
        insertNames.clear();
        autoIncrementColumn = -1;
        hadRow = false;
        open = false;
        fields.open_ = false;
    }

    const std::string& baseColumn(std::size_t i) const {
        return columns[i].baseColumn.empty() ? columns[i].name : columns[i].baseColumn;
    }

    const std::vector<std::string>& keys() const {
        if (!keyColumns) {
            keyColumns = baseTable.empty()
                             ? std::vector<std::string>{}
                             : conn->call([&](Session& s) { return s.primaryKey(baseTable); });
        }
        return *keyColumns;
    }

    void requireBaseTable() const {
        if (baseTable.empty()) throw notAllowed("Recordset", "las filas no provienen de una sola tabla");
    }

    void insertPending() {
        requireBaseTable();
        // The column list is rebuilt only when another set of fields was written than last time.
        if (dirty != insertDirty) {
            insertDirty = dirty;
            insertNames.clear();
            for (std::size_t i = 0; i < buffer.size(); ++i)
                if (dirty[i]) insertNames.push_back(baseColumn(i));
            insertListId = newInsertListId();
        }
        if (insertNames.size() == buffer.size()) {
            // Every field was set (the usual copy), so the pending values are the row to insert as
            // they are.
            call("Recordset", [&](Session& s) {
                s.insertListedRow(baseTable, insertNames, insertListId, buffer);
                return 0;
            });
        } else {
            // The values that were set travel by move, and come back whether or not the insert
            // succeeds: a row costs no copy of its texts here, and a failed row stays pending.
            insertValues.clear();
            for (std::size_t i = 0; i < buffer.size(); ++i)
                if (dirty[i]) insertValues.push_back(std::move(buffer[i]));
            auto giveBack = [&] {
                std::size_t k = 0;
                for (std::size_t i = 0; i < buffer.size(); ++i)
                    if (dirty[i]) buffer[i] = std::move(insertValues[k++]);
            };
            try {
                call("Recordset", [&](Session& s) {
                    s.insertListedRow(baseTable, insertNames, insertListId, insertValues);
                    return 0;
                });
            } catch (...) {
                giveBack();
                throw;
            }
            giveBack();
            for (std::size_t i = 0; i < buffer.size(); ++i)
                if (!dirty[i]) buffer[i] = Value();  // as the saved row shows: fields never set are null
        }
        const bool numberWritten = autoIncrementColumn >= 0 && dirty[static_cast<std::size_t>(autoIncrementColumn)];
        makeSavedRowCurrent(buffer, numberWritten);
    }

    // A row just saved becomes current, with the number the engine gave it unless the row wrote
    // that field itself. It sits after every row of the query, so the rows in between can never be
    // reached again. (Swapping keeps the old row's storage for the next edit.)
    void makeSavedRowCurrent(std::vector<Value>& row, bool numberWritten) {
        if (autoIncrementColumn >= 0 && !numberWritten) {
            if (auto v = conn->session().lastInsertedAutoIncrement())
                row[static_cast<std::size_t>(autoIncrementColumn)] = std::move(*v);
        }
        if (rows.size() == 1) {
            std::swap(rows.front(), row);
        } else {
            rows.clear();
            rows.push_back(std::move(row));
        }
        hadRow = true;
    }

    void updateCurrent() {
        requireBaseTable();
        std::vector<std::string> setNames;
        std::vector<Value> setValues;
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            if (!dirty[i]) continue;
            setNames.push_back(baseColumn(i));
            setValues.push_back(buffer[i]);
        }
        if (setNames.empty()) return;
        const std::vector<Value>& original = rows.front();
        std::vector<std::string> keyNames;
        std::vector<Value> keyValues;
        for (const std::string& key : keys()) {
            std::size_t i = 0;
            while (i < columns.size() && !equalsNoCase(baseColumn(i), key)) ++i;
            if (i == columns.size()) {  // the key is not among the fields: match on every original value
                keyNames.clear();
                keyValues.clear();
                break;
            }
            keyNames.push_back(key);
            keyValues.push_back(original[i]);
        }
        if (keyNames.empty()) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                keyNames.push_back(baseColumn(i));
                keyValues.push_back(original[i]);
            }
        }
        long changed = call("Recordset", [&](Session& s) {
            return s.updateRow(baseTable, setNames, setValues, keyNames, keyValues);
        });
        if (changed == 0)
            throw Error(errc::RowNotFound,
                        "No se encuentra la fila para actualizarla. Puede que se hayan cambiado algunos valores desde la última vez que se leyó.",
                        "Recordset");
        std::vector<Value>& row = rows.front();
        for (std::size_t i = 0; i < buffer.size(); ++i)
            if (dirty[i]) row[i] = std::move(buffer[i]);
    }

    void save() {
        if (edit == Edit::New)
            insertPending();
        else if (edit == Edit::Existing)
            updateCurrent();
        edit = Edit::None;
        dirty.clear();  // the buffer's values stay, as storage for the next edit
    }

    void startEdit(Edit kind) {
        edit = kind;
        buffer.resize(columns.size());
        dirty.assign(columns.size(), 0);
    }

    // Sets the pending value of field `i`, starting an edit of the current row if none is under way.
    // Assigning (rather than replacing) the value lets a text reuse the storage of the text the
    // same field held in the row before.
    template <class V>
    void setPending(std::size_t i, V&& v) {
        requireOpen("Field");
        if (!writable) throw notAllowed("Field", "el Recordset es de solo lectura");
        if (edit == Edit::None) {
            if (rows.empty()) throw noCurrentRecord("Field");
            startEdit(Edit::Existing);
        }
        buffer[i] = std::forward<V>(v);
        dirty[i] = 1;
    }

    void buildFields(Recordset* owner) {
        fields.owner_ = owner;
        fields.items_.clear();
        fields.items_.reserve(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            Field f;
            f.owner_ = owner;
            f.index_ = static_cast<int>(i);
            f.describe(columns[i]);
            fields.items_.push_back(std::move(f));
        }
    }

    void start(Recordset* owner, Connection& connection, std::unique_ptr<Cursor> rowsCursor, bool canWrite,
               bool streamed) {
        conn = &connection;
        session = &connection.session();
        cursor = std::move(rowsCursor);
        columns = cursor->columns();
        leftOut = cursor->leftOutColumns();
        writable = canWrite;
        open = true;
        fields.open_ = true;
        buildFields(owner);
        if (writable) {
            for (std::size_t i = 0; i < columns.size(); ++i)
                if (columns[i].autoIncrement.value_or(false)) autoIncrementColumn = static_cast<int>(i);
            for (const ColumnInfo& c : columns) {
                if (c.baseTable.empty()) continue;
                if (baseTable.empty()) {
                    baseTable = c.baseTable;
                } else if (!equalsNoCase(baseTable, c.baseTable)) {
                    baseTable.clear();
                    break;
                }
            }
        }
        try {
            if (streamed) {
                fetchNext();
            } else {
                while (fetchNext()) {
                }
            }
        } catch (...) {
            reset();
            throw;
        }
    }
};

// ---- Properties, Field, Fields ---------------------------------------------------------------

const Property& Properties::Item(const std::string& name) const {
    for (const Property& p : items_)
        if (equalsNoCase(p.Name(), name)) return p;
    throw itemNotFound("Properties");
}

void Field::describe(const ColumnInfo& c) {
    auto add = [&](const char* name, Value v) {
        Property p;
        p.name_ = name;
        p.value_ = std::move(v);
        props_.items_.push_back(std::move(p));
    };
    add("isautoincrement", c.autoIncrement ? Value::boolean(*c.autoIncrement) : Value());
    add("basetablename", c.baseTable.empty() ? Value() : Value::text(c.baseTable));
    add("basecolumnname", c.baseColumn.empty() ? Value() : Value::text(c.baseColumn));
}

const std::string& Field::Name() const {
    owner_->impl_->requireOpen("Field");
    return owner_->impl_->columns[static_cast<std::size_t>(index_)].name;
}

const Value& Field::value() const {
    const auto& impl = *owner_->impl_;
    impl.requireOpen("Field");
    const auto i = static_cast<std::size_t>(index_);
    if (impl.edit != Recordset::Impl::Edit::None && impl.dirty[i]) return impl.buffer[i];
    if (impl.edit == Recordset::Impl::Edit::New) return kNull;
    if (impl.rows.empty()) throw noCurrentRecord("Field");
    return impl.rows.front()[i];
}

void Field::setValue(const Value& v) { owner_->impl_->setPending(static_cast<std::size_t>(index_), v); }

void Field::setValue(Value&& v) { owner_->impl_->setPending(static_cast<std::size_t>(index_), std::move(v)); }

const Properties& Field::properties() const {
    owner_->impl_->requireOpen("Field");
    return props_;
}

std::int16_t Fields::Count() const {
    owner_->impl_->requireOpen("Fields");
    return static_cast<std::int16_t>(items_.size());
}

void Fields::throwItemFailure() const {
    owner_->impl_->requireOpen("Fields");
    throw itemNotFound("Fields");
}

Field& Fields::Item(const std::string& name) {
    const auto& impl = *owner_->impl_;
    impl.requireOpen("Fields");
    const std::size_t n = items_.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (nextGuess_ + k) % n;
        if (equalsNoCase(impl.columns[i].name, name)) {
            nextGuess_ = i + 1;
            return items_[i];
        }
    }
    throw itemNotFound("Fields");
}

// ---- Recordset -------------------------------------------------------------------------------

Recordset::Recordset() : impl_(std::make_unique<Impl>()) { impl_->fields.owner_ = this; }

Recordset::~Recordset() = default;

void Recordset::Open(const std::string& source, Connection& connection, int cursorType, int lockType, long /*options*/,
                     const std::vector<Value>& params) {
    if (impl_->open) Close();
    std::unique_ptr<Cursor> cursor = connection.call([&](Session& s) { return s.query(s.translateSql(source), params); });
    const bool writable = lockType != adLockReadOnly;
    const bool streamed = !writable && cursorType == adOpenForwardOnly;
    impl_->start(this, connection, std::move(cursor), writable, streamed);
}

void Recordset::OpenOnCursor(Connection& connection, std::unique_ptr<Cursor> cursor) {
    if (impl_->open) Close();
    if (!cursor) throw Error(errc::InvalidArgument, "Los argumentos son incorrectos, están fuera del intervalo permitido o están en conflicto con otros: no hay filas sobre las que abrir el Recordset.", "Recordset");
    impl_->start(this, connection, std::move(cursor), false, true);
}

void Recordset::Close() {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    // Pending changes that nobody saved are dropped, as when a recordset is abandoned.
    const bool sameSession = impl.conn->IsOpen() && &impl.conn->session() == impl.session;
    Connection* conn = impl.conn;
    impl.reset();
    if (sameSession) conn->call([](Session& s) {
        s.commit();
        return 0;
    });
}

bool Recordset::IsOpen() const { return impl_->open; }

bool Recordset::BOF() const {
    impl_->requireOpen("Recordset");
    if (impl_->edit == Impl::Edit::New) return false;
    return impl_->rows.empty() && !impl_->hadRow;
}

bool Recordset::EOF() const {
    impl_->requireOpen("Recordset");
    if (impl_->edit == Impl::Edit::New) return false;
    return impl_->rows.empty();
}

void Recordset::MoveNext() {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    if (impl.edit != Impl::Edit::None) impl.save();  // moving away saves pending changes
    if (impl.rows.empty()) throw noCurrentRecord("Recordset");
    // Fetch before dropping the current row: a fetch that fails leaves the recordset where it
    // was, so the move can be retried.
    if (impl.rows.size() == 1) impl.fetchForMove();
    impl.spareRow = std::move(impl.rows.front());
    impl.rows.pop_front();
}

Fields& Recordset::fields() {
    impl_->requireOpen("Recordset");
    return impl_->fields;
}

const std::vector<std::string>& Recordset::LeftOutColumns() const { return impl_->leftOut; }

void Recordset::AddNew() {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    if (!impl.writable) throw notAllowed("Recordset", "el Recordset es de solo lectura");
    impl.requireBaseTable();
    if (impl.edit != Impl::Edit::None) impl.save();  // a pending row is saved first
    impl.startEdit(Impl::Edit::New);
}

void Recordset::Update() {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    if (!impl.writable) throw notAllowed("Recordset", "el Recordset es de solo lectura");
    impl.save();
}

void Recordset::CancelUpdate() {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    impl.edit = Impl::Edit::None;
    impl.buffer.clear();
    impl.dirty.clear();
}

std::size_t Recordset::ReadAhead(std::size_t count) {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    while (impl.rows.size() < count && impl.fetchAhead()) {
    }
    return std::min(impl.rows.size(), count);
}

const std::vector<Value>& Recordset::HeldRow(std::size_t i) const {
    impl_->requireOpen("Recordset");
    if (i >= impl_->rows.size()) throw noCurrentRecord("Recordset");
    return impl_->rows[i];
}

void Recordset::SkipHeld(std::size_t count) {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    if (count >= impl.rows.size() || impl.edit != Impl::Edit::None)
        throw misuse("SkipHeld necesita retenidas las filas que salta y la siguiente.", "Recordset");
    for (std::size_t i = 0; i < count; ++i) {
        impl.spareRow = std::move(impl.rows.front());
        impl.rows.pop_front();
    }
}

std::size_t Recordset::BatchCapacity(std::size_t fieldCount) {
    Impl& impl = *impl_;
    if (!impl.open || !impl.writable || impl.baseTable.empty()) return 0;
    return impl.liveSession("Recordset").batchCapacity(impl.baseTable, fieldCount);
}

bool Recordset::AddBatch(const std::vector<std::int16_t>& positions, const RowBatch& batch) {
    Impl& impl = *impl_;
    if (!impl.open || !impl.writable || impl.baseTable.empty() || impl.edit != Impl::Edit::None) return false;
    if (batch.rows() == 0 || batch.columns != positions.size()) return false;
    if (positions != impl.batchPositions) {
        impl.batchNames.clear();
        for (std::int16_t p : positions) {
            if (p < 0 || static_cast<std::size_t>(p) >= impl.columns.size()) return false;
            impl.batchNames.push_back(impl.baseColumn(static_cast<std::size_t>(p)));
        }
        impl.batchPositions = positions;
        impl.batchListId = newInsertListId();
    }
    Session& session = impl.liveSession("Recordset");
    if (!session.insertBatch(impl.baseTable, impl.batchNames, impl.batchListId, batch)) return false;
    // The last row becomes current as after Update: the values it was given, null elsewhere, and
    // the number the engine gave it.
    std::vector<Value>& row = impl.buffer;
    row.assign(impl.columns.size(), Value());
    const std::size_t last = batch.rows() - 1;
    for (std::size_t k = 0; k < positions.size(); ++k) row[static_cast<std::size_t>(positions[k])] = batch.at(last, k);
    const int numbered = impl.autoIncrementColumn;
    impl.makeSavedRowCurrent(row, std::find(positions.begin(), positions.end(), numbered) != positions.end());
    return true;
}

std::vector<std::string> Recordset::KeyFieldNames() const {
    impl_->requireOpen("Recordset");
    impl_->liveSession("Recordset");
    return impl_->keys();
}

const std::string& Recordset::BaseTable() const {
    impl_->requireOpen("Recordset");
    return impl_->baseTable;
}

}  // namespace dbaccess
