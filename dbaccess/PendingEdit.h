// The changes a writable recordset holds until they are saved: whether a new row or the current
// row is being edited, the values set so far, and the column lists of the statements that save
// them. A copy saves a million rows through here, so everything is kept from one row to the next:
//
//  * the pending values reuse the storage of the row before them (only the values marked as set
//    mean anything; the others are left over and kept as storage), so a text is written over a
//    text of about the same size;
//  * the INSERT's column list is rebuilt only when another set of fields was written than last
//    time, and a batch's only when it names other fields than the batch before; each list has an
//    id by which the session knows the statement it prepared for it.
//
// An existing row is written back by its key: the base table's primary key where every key column
// is among the fields, otherwise every original value. A null original value stays in that key:
// the engines match it with IS NULL, so leaving it out would reach other rows.
//
// It knows nothing of connections or cursors: the recordset runs what it assembles through its
// connection and tells it how the save went.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dbaccess {

class PendingEdit {
public:
    enum class Kind { None, Existing, New };

    Kind kind() const { return kind_; }
    bool pending() const { return kind_ != Kind::None; }

    // Starts an edit of `columns` fields, none set yet.
    void start(Kind kind, std::size_t columns);
    // Sets the pending value of field `i`. Assigning (rather than replacing) the value lets a text
    // reuse the storage of the text the same field held in the row before.
    template <class V>
    void set(std::size_t i, V&& v) {
        buffer_[i] = std::forward<V>(v);
        dirty_[i] = 1;
    }
    // Whether field `i` was set in the edit under way, and its pending value.
    bool isSet(std::size_t i) const { return dirty_[i] != 0; }
    const Value& value(std::size_t i) const { return buffer_[i]; }

    // The edit was saved: no edit is under way; the values stay, as storage for the next edit.
    void finish();
    // The edit is dropped with its values (CancelUpdate).
    void discard();
    // Forgets everything, the column lists too (the recordset closes).
    void clear();

    // The INSERT of the new row under way: the names of the fields set, the id of that list, and
    // their values, lent to the insert until endInsert.
    struct Insert {
        const std::vector<std::string>& names;
        std::uint64_t listId;
        const std::vector<Value>& values;
    };
    Insert beginInsert(const std::vector<ColumnInfo>& columns);
    // Takes the values back after the insert. When it was written, answers the row as saved (the
    // values set, null in every other field), for the recordset to make current; after a failure
    // the values stay pending as they were.
    std::vector<Value>& endInsert(bool written);

    // The UPDATE of the current row under way: the fields set with their values, and the key that
    // finds the row (`keys`, the base table's primary key, when every one of its columns is among
    // `columns`; every original value otherwise).
    struct RowUpdate {
        std::vector<std::string> setNames;
        std::vector<Value> setValues;
        std::vector<std::string> keyNames;
        std::vector<Value> keyValues;
    };
    bool anySet() const;
    RowUpdate rowUpdate(const std::vector<ColumnInfo>& columns, const std::vector<std::string>& keys,
                        const std::vector<Value>& original) const;
    // After the update: the values set move into `row`, the current row.
    void applyTo(std::vector<Value>& row);

    // Makes the batch column list the fields at `positions`; false when one names no field.
    bool useBatchColumns(const std::vector<std::int16_t>& positions, const std::vector<ColumnInfo>& columns);
    const std::vector<std::string>& batchNames() const { return batchNames_; }
    std::uint64_t batchListId() const { return batchListId_; }

    // Storage for a row built outside an edit (the last row of a batch), while none is under way.
    std::vector<Value>& spareStorage() { return buffer_; }

private:
    Kind kind_ = Kind::None;
    std::vector<Value> buffer_;
    std::vector<char> dirty_;  // which values were set in the edit under way

    // Reused from one insert to the next.
    std::vector<char> insertDirty_;
    std::vector<std::string> insertNames_;
    std::uint64_t insertListId_ = 0;  // names insertNames_ (with the table) to the session
    std::vector<Value> insertValues_;
    bool lentAll_ = false;  // the insert under way took the pending values as they are

    // The last batch's field positions, and the names and list id they stand for.
    std::vector<std::int16_t> batchPositions_;
    std::vector<std::string> batchNames_;
    std::uint64_t batchListId_ = 0;
};

}  // namespace dbaccess
