// A set of rows in the manner of ADO, over one Connection. Two kinds are used by the program:
//
//  * forward-only, read-only (cursor type 0, lock type 1): streamed from an engine cursor, one row
//    in memory at a time; BOF is true only for an empty result.
//  * dynamic, optimistic (cursor type 2, lock type 3): the rows of a small query (a "TOP 1" or a
//    key lookup) held in memory, writable. AddNew starts a pending new row (saving a pending one
//    first); Update saves it with an INSERT of the fields that were set, or writes the changed
//    fields of an existing row back with an UPDATE keyed by the base table's primary key (all
//    original values where there is none); CancelUpdate discards the pending changes, and for a
//    new row makes the row that was current before AddNew current again. After a successful
//    Update of a new row, that row is the current row.
//
// The source may be a SELECT or a bare table name; names in it must already be quoted by the
// caller where they come from data. Every operation on a closed recordset fails with 3704.
#pragma once

#include "dbaccess/Connection.h"
#include "dbaccess/Error.h"
#include "dbaccess/Value.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// <cstdio> defines EOF as a macro, which would turn the member EOF() below into "(-1)()". The
// header is included here first, so its include guard keeps it from defining the macro again.
#ifdef EOF
#undef EOF
#endif

namespace dbaccess {

enum CursorTypeEnum { adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
enum LockTypeEnum { adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3 };

class Recordset;
class Field;
class ReadingThread;

class Property {
public:
    const std::string& Name() const { return name_; }
    const Value& value() const { return value_; }

private:
    friend class Field;
    std::string name_;
    Value value_;
};

class Properties {
public:
    // By name without regard to case; 3265 when there is no such property.
    const Property& Item(const std::string& name) const;
    long Count() const { return static_cast<long>(items_.size()); }

private:
    friend class Field;
    std::vector<Property> items_;
};

class Field {
public:
    const std::string& Name() const;
    // The current row's value (3021 without a current row); a pending edit shows its new value.
    const Value& value() const;
    // Sets the value in the pending edit or new row (3219 on a read-only recordset, 3021 without a
    // current or pending row).
    void setValue(const Value& v);
    void setValue(Value&& v);
    // "isautoincrement" (true, false or null), "basetablename", "basecolumnname".
    const Properties& properties() const;

private:
    friend class Recordset;
    friend class Fields;
    void describe(const ColumnInfo& column);  // fills props_ from what the engine knows
    Recordset* owner_ = nullptr;
    int index_ = 0;
    Properties props_;
};

class Fields {
public:
    std::int16_t Count() const;
    // By position from 0 (3265 when out of range). A copy asks for fields by position several times
    // per row, so the usual case is answered here and only the failures go out of line.
    Field& Item(std::int16_t index) {
        if (open_ && index >= 0 && static_cast<std::size_t>(index) < items_.size()) [[likely]]
            return items_[static_cast<std::size_t>(index)];
        throwItemFailure();
    }
    // By name without regard to letter case (3265 when there is none).
    Field& Item(const std::string& name);

private:
    friend class Recordset;
    [[noreturn]] void throwItemFailure() const;  // 3704 when closed, else 3265
    Recordset* owner_ = nullptr;
    bool open_ = false;  // mirrors the recordset's open state, so that Item need not reach it
    std::vector<Field> items_;
    std::size_t nextGuess_ = 0;  // callers mostly ask for the fields in order: start looking there
};

class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Opens on `source` (a SELECT or a bare table name) through `connection`. `params` are bound to
    // '?' markers in the source. Opening an open recordset closes it first (without Close's commit
    // when it is opened again on the same connection and the engine's refusals leave its write
    // group as it was).
    void Open(const std::string& source, Connection& connection, int cursorType, int lockType, long options,
              const std::vector<Value>& params = {});
    // Opens forward-only and read-only on rows an engine already produced (the catalogue).
    void OpenOnCursor(Connection& connection, std::unique_ptr<Cursor> cursor);
    // Commits the connection's pending writes and closes (3704 when not open).
    void Close();
    bool IsOpen() const;

    bool BOF() const;
    bool EOF() const;
    void MoveNext();
    Fields& fields();  // 3704 when closed
    // The source's columns that the rows leave out (Cursor::leftOutColumns), kept from the open.
    const std::vector<std::string>& LeftOutColumns() const;

    void AddNew();
    void Update();
    // Update, except that a new row refused as a duplicate key is answered rather than thrown:
    // false, with the engine's records in `duplicate`; the connection's Errors then hold them and
    // the row stays pending, exactly as after Update threw that failure. Every other outcome is
    // Update's (true when saved).
    bool UpdateUnlessDuplicate(std::vector<ProviderError>& duplicate);
    void CancelUpdate();

    // Reading ahead, for a forward-only recordset: holds up to `count` rows, the current one first,
    // and answers how many it holds. A fetch that fails ends the reading ahead without a word: the
    // failure is kept and thrown by the MoveNext that reaches it, so rows served one by one meet it
    // exactly where they would have without reading ahead.
    std::size_t ReadAhead(std::size_t count);
    // Held row `i` (0 is the current row), for i below ReadAhead's answer.
    const std::vector<Value>& HeldRow(std::size_t i) const;
    // Moves past `count` held rows, as many MoveNext calls would; the row after them must be held
    // too (count below ReadAhead's answer), so nothing is fetched.
    void SkipHeld(std::size_t count);
    // ReadAhead(count) on `reader` while `work` runs on this thread: the rows are fetched on the
    // reading thread until `work` returns (then after the row being fetched no more), and join the
    // held rows in order, a failure among them kept for the move that reaches it, exactly as
    // ReadAhead keeps it. `work` must use no session but `workSession`'s. Nothing is read on the
    // other thread (`work` just runs) when the rows do not stream, reading ahead may not fetch,
    // the session cannot be read on another thread, or `workSession` is the rows' own session.
    void ReadAheadWhile(std::size_t count, ReadingThread& reader, Connection& workSession,
                        const std::function<void()>& work);

    // How many rows one AddBatch may carry for `fieldCount` fields; 0 when the engine takes none.
    std::size_t BatchCapacity(std::size_t fieldCount);
    // Appends the rows of `batch` as if each had been added with AddNew, given the values of the
    // fields at `positions` (one cell per position), and saved with Update — all of them or none.
    // True when all were written: the last one is then the current row, with the number the
    // engine gave it, as after Update. False when the batch failed: nothing was written, the
    // recordset is as it was and the connection's Errors are untouched; the rows' own failures are
    // met when they are written one by one.
    //
    // With `skipped` (where SkipsDuplicatesInBatch), a row that a unique key of the table already
    // holds is skipped and flagged there (1) instead of failing the batch, as that row added alone
    // would fail as a duplicate key and be discarded with CancelUpdate: the current row is then
    // the last row written, or the row current before the batch when every row was skipped.
    bool AddBatch(const std::vector<std::int16_t>& positions, const RowBatch& batch,
                  std::vector<char>* skipped = nullptr);
    // Whether AddBatch may skip duplicate rows on this recordset's table (never throws: false when
    // it cannot tell).
    bool SkipsDuplicatesInBatch();

    // Whether AddBatchUpdatingFound may write this recordset's table, its rows found by the field
    // `keyField` (never throws: false when it cannot tell).
    bool UpdatesFoundRowsInBatch(const std::string& keyField);
    // The rows of `batch` written as the row copy of a table whose duplicates update the existing row
    // writes them (Session::writeBatchUpdatingFound), all or nothing: each row whose value in cell
    // `keyCell` the table's key holds updates that row (flagged 1 in `updated`), every other row is
    // added. True when all were written: the last row, with the values it was given, is then the
    // current row. False as for AddBatch.
    bool AddBatchUpdatingFound(const std::vector<std::int16_t>& positions, const RowBatch& batch, std::size_t keyCell,
                               std::vector<char>& updated);

    // The base table's primary-key column names as the engine spells them (empty when none or
    // unknown). Lets a caller tell whether the current row is the row a new one collides with.
    std::vector<std::string> KeyFieldNames() const;
    // The table that AddNew/Update write to, in the engine's spelling ("" when not writable).
    const std::string& BaseTable() const;

private:
    friend class Field;
    friend class Fields;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dbaccess
