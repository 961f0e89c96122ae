// The recordset is three kinds of state: what it was opened on (connection, columns, base table,
// fields), the rows it holds (RowQueue: the current row first, the cursor while streaming, the rows
// read ahead and a failure kept from reading ahead), and the changes not yet saved (PendingEdit:
// the values set, the column lists of the INSERT and of batches). This file ties them together and
// runs every provider call through the connection, so that its failures reach Errors.
#include "dbaccess/Recordset.h"

#include "dbaccess/PendingEdit.h"
#include "dbaccess/ReadingThread.h"
#include "dbaccess/RowQueue.h"

#include <algorithm>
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
                 "No se encontró el elemento en la colección que corresponde al nombre o al ordinal solicitado.",
                 source);
}
Error notAllowed(const char* source, const std::string& why) {
    return Error(errc::OperationNotAllowed, "No se permite realizar la operación en este contexto: " + why + ".",
                 source);
}

const Value kNull;  // what a field of a new row reads before it is set

}  // namespace

struct Recordset::Impl {
    Connection* conn = nullptr;
    Session* session = nullptr;  // the session the rows came from
    bool open = false;
    bool writable = false;
    std::vector<ColumnInfo> columns;
    std::vector<std::string> leftOut;
    Fields fields;
    RowQueue rows;
    PendingEdit edit;

    std::string baseTable;
    mutable std::optional<std::vector<std::string>> keyColumns;

    int autoIncrementColumn = -1;  // the field the engine numbers, if any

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
        if (!rows.streaming()) return false;
        return call("Recordset", [&](Session&) { return rows.fetch(); });
    }

    // A fetch for reading ahead: a failure is kept, not thrown, and not yet the connection's.
    bool fetchAhead() {
        rows.rethrowDeferredOther();
        if (!rows.canFetchAhead()) return false;
        liveSession("Recordset");
        return rows.fetchAhead();
    }

    // The next row for MoveNext: a failure kept while reading ahead is thrown now, through the
    // connection, as the fetch would have thrown it here.
    void fetchForMove() {
        rows.rethrowDeferredOther();
        if (std::optional<Error> failure = rows.takeDeferredFailure())
            call("Recordset", [&](Session&) -> int { throw std::move(*failure); });
        fetchNext();
    }

    void reset() {
        rows.clear();
        edit.clear();
        columns.clear();
        baseTable.clear();
        keyColumns.reset();
        autoIncrementColumn = -1;
        open = false;
        fields.open_ = false;
    }

    const std::vector<std::string>& keys() const {
        if (!keyColumns) {
            keyColumns = baseTable.empty() ? std::vector<std::string>{}
                                           : conn->call([&](Session& s) { return s.primaryKey(baseTable); });
        }
        return *keyColumns;
    }

    void requireBaseTable() const {
        if (baseTable.empty()) throw notAllowed("Recordset", "las filas no provienen de una sola tabla");
    }

    // Saves the pending new row. With `duplicate`, a duplicate key is answered (false, the row
    // left pending) instead of thrown.
    bool insertPending(std::vector<ProviderError>* duplicate = nullptr) {
        requireBaseTable();
        const PendingEdit::Insert insert = edit.beginInsert(columns);
        bool written = true;
        try {
            written = call("Recordset", [&](Session& s) {
                if (duplicate)
                    return s.insertListedRowUnlessDuplicate(baseTable, insert.names, insert.listId, insert.values,
                                                            *duplicate);
                s.insertListedRow(baseTable, insert.names, insert.listId, insert.values);
                return true;
            });
        } catch (...) {
            edit.endInsert(false);
            throw;
        }
        if (!written) {
            edit.endInsert(false);
            if (duplicate->empty())
                throw misuse("un duplicado respondido sin los registros del proveedor.", "Recordset");
            conn->errors().replace(*duplicate);  // as the failure thrown through the connection would
            return false;
        }
        std::vector<Value>& row = edit.endInsert(true);
        const bool numberWritten = autoIncrementColumn >= 0 &&
                                   edit.isSet(static_cast<std::size_t>(autoIncrementColumn));
        makeSavedRowCurrent(row, numberWritten);
        return true;
    }

    // A row just saved becomes current, with the number the engine gave it unless the row wrote
    // that field itself.
    void makeSavedRowCurrent(std::vector<Value>& row, bool numberWritten) {
        if (autoIncrementColumn >= 0 && !numberWritten) {
            if (auto v = conn->session().lastInsertedAutoIncrement())
                row[static_cast<std::size_t>(autoIncrementColumn)] = std::move(*v);
        }
        rows.makeCurrent(row);
    }

    void updateCurrent() {
        requireBaseTable();
        if (!edit.anySet()) return;
        const PendingEdit::RowUpdate u = edit.rowUpdate(columns, keys(), rows.current());
        long changed = call("Recordset", [&](Session& s) {
            return s.updateRow(baseTable, u.setNames, u.setValues, u.keyNames, u.keyValues);
        });
        if (changed == 0)
            throw Error(
                errc::RowNotFound,
                "No se encuentra la fila para actualizarla. Puede que se hayan cambiado algunos valores desde la última vez que se leyó.",
                "Recordset");
        edit.applyTo(rows.current());
    }

    void save() {
        if (edit.kind() == PendingEdit::Kind::New)
            insertPending();
        else if (edit.kind() == PendingEdit::Kind::Existing)
            updateCurrent();
        edit.finish();
    }

    // Sets the pending value of field `i`, starting an edit of the current row if none is under way.
    template <class V>
    void setPending(std::size_t i, V&& v) {
        requireOpen("Field");
        if (!writable) throw notAllowed("Field", "el Recordset es de solo lectura");
        if (!edit.pending()) {
            if (rows.empty()) throw noCurrentRecord("Field");
            edit.start(PendingEdit::Kind::Existing, columns.size());
        }
        edit.set(i, std::forward<V>(v));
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
        columns = rowsCursor->columns();
        leftOut = rowsCursor->leftOutColumns();
        rows.start(std::move(rowsCursor));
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
    if (impl.edit.pending() && impl.edit.isSet(i)) return impl.edit.value(i);
    if (impl.edit.kind() == PendingEdit::Kind::New) return kNull;
    if (impl.rows.empty()) throw noCurrentRecord("Field");
    return impl.rows.current()[i];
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
    // Opened again on the same connection (the MA_CUENTAS rule does so for every duplicate row),
    // the recordset is dropped without Close's commit where a refused row costs the write group
    // nothing: its writes stay in the group, which commits them by its own rules, instead of a
    // commit, and a wait for the disk, once a row. Elsewhere a group kept open would be written
    // again at every refusal, and the commit stays.
    if (impl_->open) {
        if (impl_->conn == &connection && impl_->conn->IsOpen() && &impl_->conn->session() == impl_->session &&
            impl_->session->refusalKeepsWriteGroup())
            impl_->reset();
        else
            Close();
    }
    std::unique_ptr<Cursor> cursor = connection.call(
        [&](Session& s) { return s.query(s.translateSql(source), params); });
    const bool writable = lockType != adLockReadOnly;
    const bool streamed = !writable && cursorType == adOpenForwardOnly;
    impl_->start(this, connection, std::move(cursor), writable, streamed);
}

void Recordset::OpenOnCursor(Connection& connection, std::unique_ptr<Cursor> cursor) {
    if (impl_->open) Close();
    if (!cursor)
        throw Error(
            errc::InvalidArgument,
            "Los argumentos son incorrectos, están fuera del intervalo permitido o están en conflicto con otros: no hay filas sobre las que abrir el Recordset.",
            "Recordset");
    impl_->start(this, connection, std::move(cursor), false, true);
}

void Recordset::Close() {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    // Pending changes that nobody saved are dropped, as when a recordset is abandoned.
    const bool sameSession = impl.conn->IsOpen() && &impl.conn->session() == impl.session;
    Connection* conn = impl.conn;
    impl.reset();
    if (sameSession)
        conn->call([](Session& s) {
            s.commit();
            return 0;
        });
}

bool Recordset::IsOpen() const { return impl_->open; }

bool Recordset::BOF() const {
    impl_->requireOpen("Recordset");
    if (impl_->edit.kind() == PendingEdit::Kind::New) return false;
    return impl_->rows.empty() && !impl_->rows.hadRow();
}

bool Recordset::EOF() const {
    impl_->requireOpen("Recordset");
    if (impl_->edit.kind() == PendingEdit::Kind::New) return false;
    return impl_->rows.empty();
}

void Recordset::MoveNext() {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    if (impl.edit.pending()) impl.save();  // moving away saves pending changes
    if (impl.rows.empty()) throw noCurrentRecord("Recordset");
    // Fetch before dropping the current row: a fetch that fails leaves the recordset where it
    // was, so the move can be retried.
    if (impl.rows.size() == 1) impl.fetchForMove();
    impl.rows.dropCurrent();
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
    if (impl.edit.pending()) impl.save();  // a pending row is saved first
    impl.edit.start(PendingEdit::Kind::New, impl.columns.size());
}

void Recordset::Update() {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    if (!impl.writable) throw notAllowed("Recordset", "el Recordset es de solo lectura");
    impl.save();
}

bool Recordset::UpdateUnlessDuplicate(std::vector<ProviderError>& duplicate) {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    if (!impl.writable) throw notAllowed("Recordset", "el Recordset es de solo lectura");
    if (impl.edit.kind() != PendingEdit::Kind::New) {
        impl.save();
        return true;
    }
    if (!impl.insertPending(&duplicate)) return false;
    impl.edit.finish();
    return true;
}

void Recordset::CancelUpdate() {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    impl.edit.discard();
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
    return impl_->rows.held(i);
}

void Recordset::SkipHeld(std::size_t count) {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    if (count >= impl.rows.size() || impl.edit.pending())
        throw misuse("SkipHeld necesita retenidas las filas que salta y la siguiente.", "Recordset");
    for (std::size_t i = 0; i < count; ++i) impl.rows.dropCurrent();
}

void Recordset::ReadAheadWhile(std::size_t count, ReadingThread& reader, Connection& workSession,
                               const std::function<void()>& work) {
    Impl& impl = *impl_;
    impl.requireOpen("Recordset");
    const bool ownSession = &workSession == impl.conn ||
                            (workSession.IsOpen() && &workSession.session() == impl.session);
    const bool live = impl.conn->IsOpen() && &impl.conn->session() == impl.session;
    Cursor* cursor = nullptr;
    if (impl.rows.size() < count && live && !ownSession && impl.session->readsOnAnotherThread())
        cursor = impl.rows.cursorToLend();
    if (!cursor) {
        work();
        return;
    }
    reader.lend(*cursor, count - impl.rows.size(), impl.rows.spareStorage());
    try {
        work();
    } catch (...) {
        impl.rows.takeRowsRead(reader.takeBack());
        throw;
    }
    impl.rows.takeRowsRead(reader.takeBack());
}

std::size_t Recordset::BatchCapacity(std::size_t fieldCount) {
    Impl& impl = *impl_;
    if (!impl.open || !impl.writable || impl.baseTable.empty()) return 0;
    return impl.liveSession("Recordset").batchCapacity(impl.baseTable, fieldCount);
}

bool Recordset::SkipsDuplicatesInBatch() {
    Impl& impl = *impl_;
    if (!impl.open || !impl.writable || impl.baseTable.empty()) return false;
    try {
        return impl.liveSession("Recordset").skipsDuplicatesInBatch(impl.baseTable);
    } catch (const Error&) {
        return false;  // a question about speed: the rows then go one by one
    }
}

bool Recordset::AddBatch(const std::vector<std::int16_t>& positions, const RowBatch& batch,
                         std::vector<char>* skipped) {
    Impl& impl = *impl_;
    if (!impl.open || !impl.writable || impl.baseTable.empty() || impl.edit.pending()) return false;
    if (batch.rows() == 0 || batch.columns != positions.size()) return false;
    if (!impl.edit.useBatchColumns(positions, impl.columns)) return false;
    Session& session = impl.liveSession("Recordset");
    std::size_t last = batch.rows() - 1;
    if (skipped) {
        if (!session.insertBatchSkippingDuplicates(impl.baseTable, impl.edit.batchNames(), impl.edit.batchListId(),
                                                   batch, *skipped))
            return false;
        while (last > 0 && (*skipped)[last]) --last;
        if ((*skipped)[last]) return true;  // nothing written: the current row stays
    } else if (!session.insertBatch(impl.baseTable, impl.edit.batchNames(), impl.edit.batchListId(), batch)) {
        return false;
    }
    // The last row written becomes current as after Update: the values it was given, null
    // elsewhere, and the number the engine gave it.
    std::vector<Value>& row = impl.edit.spareStorage();
    row.assign(impl.columns.size(), Value());
    for (std::size_t k = 0; k < positions.size(); ++k) row[static_cast<std::size_t>(positions[k])] = batch.at(last, k);
    const int numbered = impl.autoIncrementColumn;
    impl.makeSavedRowCurrent(row, std::find(positions.begin(), positions.end(), numbered) != positions.end());
    return true;
}

bool Recordset::UpdatesFoundRowsInBatch(const std::string& keyField) {
    Impl& impl = *impl_;
    if (!impl.open || !impl.writable || impl.baseTable.empty()) return false;
    try {
        return impl.liveSession("Recordset").updatesFoundRowsInBatch(impl.baseTable, keyField);
    } catch (const Error&) {
        return false;  // a question about speed: the rows then go one by one
    }
}

bool Recordset::AddBatchUpdatingFound(const std::vector<std::int16_t>& positions, const RowBatch& batch,
                                      std::size_t keyCell, std::vector<char>& updated) {
    Impl& impl = *impl_;
    if (!impl.open || !impl.writable || impl.baseTable.empty() || impl.edit.pending()) return false;
    if (batch.rows() == 0 || batch.columns != positions.size() || keyCell >= positions.size()) return false;
    if (!impl.edit.useBatchColumns(positions, impl.columns)) return false;
    Session& session = impl.liveSession("Recordset");
    if (!session.writeBatchUpdatingFound(impl.baseTable, impl.edit.batchNames(), impl.edit.batchListId(), batch,
                                         keyCell, updated))
        return false;
    const std::size_t last = batch.rows() - 1;
    std::vector<Value>& row = impl.edit.spareStorage();
    row.assign(impl.columns.size(), Value());
    for (std::size_t k = 0; k < positions.size(); ++k) row[static_cast<std::size_t>(positions[k])] = batch.at(last, k);
    // An updated row kept its number; a new one has the number the engine gave it.
    const int numbered = impl.autoIncrementColumn;
    impl.makeSavedRowCurrent(row, updated[last] != 0 ||
                                      std::find(positions.begin(), positions.end(), numbered) != positions.end());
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
