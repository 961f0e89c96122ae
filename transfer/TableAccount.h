// The account of one table that "Finalizado" gives as its details: which table it was (the message
// itself only says "Finalizado", the same after every table), how many source rows were read and
// what became of each of them. Every row read ends in exactly one count, so the operator can
// see at a glance that nothing went missing without a word. It also names the source fields the
// destination lacks (copied nowhere), the source columns the source's reader leaves out (with the
// reason) and the first messages of the destination's refusals. Rows once saved but lost with the
// destination's connection before their commit are taken out of the saved counts and counted
// apart, with the first and last of their row numbers.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace transfer {

enum class RowFate {
    Undecided,
    Inserted,          // saved as a new destination row
    Updated,           // written into the existing destination row it collides with
    DuplicateSkipped,  // a duplicate key: discarded by the option, after its one retry, or
                       // because no existing row could safely take its values
    Refused,           // the destination refused it for another reason
    NotCopied,         // an error the operator passed over left it unsaved
};

// A row of the table that did not end saved, named for a report that lists such rows one by one:
// its row number, the source's first field and value (the name the progress line gives a row),
// and why it was not saved. Kept only when asked (TableAccount::keepNotes): the window shows the
// counts and the first refusals, and a long table of duplicates would fill memory for nothing.
struct RowNote {
    enum class Kind { Duplicate, Refused, NotCopied, Lost };
    long row = 0;
    Kind kind = Kind::NotCopied;
    QString key;
    QString reason;
};

class TableAccount {
public:
    // The table the account is about, named first in the details.
    void setTable(const QString& name) { table_ = name; }
    void rowRead() { ++read_; }
    // The fate of the row being finished; Undecided counts as NotCopied.
    void rowDone(RowFate fate);
    // Row `rowNumber`, counted earlier as refused or not copied, whose pending change the
    // destination took after all (a later AddNew saves a pending row first).
    void leftoverSaved(long rowNumber, RowFate countedAs, RowFate savedAs);
    void refusal(long rowNumber, const QString& providerMessage);
    void missingField(const QString& sourceFieldName);
    // A source column the source's engine leaves out of the rows, as "name (reason)".
    void leftOutField(const QString& nameAndReason);
    // The source stopped before its end (moving to the next row failed and was passed over).
    void stoppedEarly() { stoppedEarly_ = true; }
    // Row `rowNumber`, counted as `countedAs` (inserted or updated), was lost with the destination's
    // uncommitted writes: it moves to a count of its own, never left among the saved rows.
    void savedRowLost(long rowNumber, RowFate countedAs);
    // The destination connection was lost and the operator chose to go on: the rest of the table
    // was not read.
    void destinationLost() { destinationLost_ = true; }

    // The text shown as the details of "Finalizado".
    QString details() const;

    // Every row that did not end saved is noted from now on (see RowNote).
    void keepNotes() { keepNotes_ = true; }
    bool keepsNotes() const { return keepNotes_; }
    // Row `rowNumber` ended as `kind`; a later note of the same row replaces it.
    void note(long rowNumber, RowNote::Kind kind, const QString& key, const QString& reason);
    // In the order noted: rows lost with the destination come after the rows noted before the loss.
    const std::vector<RowNote>& notes() const { return notes_; }

    const QString& table() const { return table_; }
    long read() const { return read_; }
    long inserted() const { return inserted_; }
    long updated() const { return updated_; }
    long duplicates() const { return duplicates_; }
    long refused() const { return refused_; }
    long notCopied() const { return notCopied_; }
    long lost() const { return lost_; }
    bool wasStoppedEarly() const { return stoppedEarly_; }
    bool wasDestinationLost() const { return destinationLost_; }

    static constexpr std::size_t kRefusalMessagesKept = 3;

private:
    long& counter(RowFate fate);
    QString table_;
    long read_ = 0, inserted_ = 0, updated_ = 0, duplicates_ = 0, refused_ = 0, notCopied_ = 0;
    struct Refusal {
        long rowNumber;
        QString message;
    };
    std::vector<Refusal> refusals_;
    QStringList missingFields_;
    QStringList leftOutFields_;
    bool stoppedEarly_ = false;
    long lost_ = 0, firstLost_ = 0, lastLost_ = 0;
    bool destinationLost_ = false;
    bool keepNotes_ = false;
    std::vector<RowNote> notes_;
};

}  // namespace transfer
