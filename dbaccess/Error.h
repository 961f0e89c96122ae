// Failures of the database layer and of everything above it. Every failure travels as an
// `Error` exception carrying a number, a description and a source (the object or routine that
// raised it). A failure that an engine (a "provider") reported also carries that engine's own
// diagnostic records, in the order the engine gave them, so that a recovery routine can look at
// exactly the provider errors that this failure raised. The connection's `Errors` collection
// keeps the same records with the lifetime the rest of the program expects: the latest failing
// provider operation replaces the list, and it stays until `Clear`.
//
// Numbers: the layer's own failures use the classic numbers listed in `errc`; provider failures
// use errc::ProviderFailure and put the engine's number in each ProviderError::nativeError. Every
// engine reports the two refusals the transfer decides about under SQL Server's numbers (`native`),
// whatever its own numbering. Descriptions never contain a password or a connection string.
//
// A failure raised through a Connection is stamped with that connection's id on its way out, so a
// recovery routine can tell which connection a failure came from by asking the failure itself,
// never by remembering which call it made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace dbaccess {

namespace errc {
constexpr long TypeMismatch = 13;
constexpr long Overflow = 6;
constexpr long InvalidArgument = 3001;
constexpr long NoCurrentRecord = 3021;         // BOF or EOF is true, or the current row was deleted
constexpr long ItemNotFound = 3265;            // no field or property of that name or position
constexpr long OperationNotAllowed = 3219;     // not allowed in this context (e.g. update a read-only set)
constexpr long ObjectClosed = 3704;            // operation not allowed while the object is closed
constexpr long ObjectOpen = 3705;              // operation not allowed while the object is open
constexpr long ProviderFailure = -2147467259;  // 0x80004005: the engine reported the failure
constexpr long RowNotFound = -2147217864;      // 0x80040E38: the row to update is no longer there
constexpr long ApplicationDefined = 5;         // invalid procedure call or argument (support library)
// The program used the layer wrongly (a bug, never an operator's situation). Far outside every
// engine's and ADO's numbering, so it is never taken for a refusal or an operator's failure.
constexpr long LayerMisuse = -2146900002;
}  // namespace errc

// The provider numbers the transfer's recovery decides about, as SQL Server gives them; every
// engine maps its own refusals of these two kinds onto them.
namespace native {
constexpr long DuplicateKey = 2627;   // a unique or primary-key constraint refused the row
constexpr long NullNotAllowed = 515;  // a column that allows no nulls got none
// The layer's own record (source "Exportador") for a write group whose rows are gone: the engine
// threw its transaction away and writing the rows again failed (WriteGroup). Far outside every
// engine's numbering, so no driver's record is ever taken for it.
constexpr long WritesLost = -2146900001;
}  // namespace native

// One diagnostic record of an engine.
struct ProviderError {
    long nativeError = 0;     // the engine's own number, or one of `native` for those refusals
    std::string sqlState;     // five characters where the engine has them, else empty
    std::string description;  // the engine's text
    std::string source;       // the engine that reported it
    // The engine's number says the database can store nothing at the moment (a full log or
    // filegroup, a read-only database), where the engine says so by number rather than by SQLSTATE.
    bool cannotStore = false;
};

class Error : public std::exception {
public:
    Error(long number, std::string description, std::string source, std::vector<ProviderError> providerErrors = {});

    long number() const { return number_; }
    const std::string& description() const { return description_; }
    const std::string& source() const { return source_; }
    // The provider errors that this failure raised; empty for the layer's own failures.
    const std::vector<ProviderError>& providerErrors() const { return providerErrors_; }

    const char* what() const noexcept override { return description_.c_str(); }

    // The id of the Connection the failure was raised through (Connection::id()); 0 when it was
    // raised outside any connection. The first connection to stamp it keeps it.
    std::uint64_t connectionId() const { return connectionId_; }
    void stampConnection(std::uint64_t id) {
        if (connectionId_ == 0) connectionId_ = id;
    }

    // How many writes that had succeeded (and so were reported as done) this failure undid for
    // good: the rows of a write group that was lost, counted once, by the failure that reports the
    // loss first. The caller that counted those rows as saved takes the last this many of them
    // back. 0 for every other failure.
    std::size_t lostWrites() const { return lostWrites_; }
    void setLostWrites(std::size_t count) { lostWrites_ = count; }

private:
    long number_;
    std::string description_;
    std::string source_;
    std::vector<ProviderError> providerErrors_;
    std::uint64_t connectionId_ = 0;
    std::size_t lostWrites_ = 0;
};

// Tests may watch every failure as it is created, to prove that no secret ever reaches a text; the
// program itself installs no watcher. nullptr stops watching.
using ErrorWatcher = void (*)(const Error&);
void watchErrors(ErrorWatcher watcher);

// A provider failure: number errc::ProviderFailure, description and source from the first record.
Error providerFailure(std::vector<ProviderError> records);

// A misuse of the layer by the program itself (errc::LayerMisuse): `what` says which rule of the
// layer's interface was broken.
Error misuse(const std::string& what, std::string source);

// True when the record says that the connection to the database is gone, so that nothing written
// since the last commit can be trusted and nothing more can be written: SQLSTATE 08S01
// (communication link failure) or 08003 (connection not open), or the layer's record of a lost
// write group. A recovery must never take such a failure for a row the database refused.
bool reportsLostConnection(const ProviderError& record);
bool reportsLostConnection(const Error& failure);

// True when the failure says the database can store nothing at the moment, whatever the row: the
// connection is lost (above), the disk is full (SQLSTATE class 53, insufficient resources), the
// database is read-only (25006), or the engine said one of these by its own number (cannotStore).
// Like a lost connection, never a refusal of one row.
bool reportsDatabaseUnwritable(const Error& failure);

// The connection's list of provider errors.
class Errors {
public:
    long Count() const { return static_cast<long>(items_.size()); }
    // Throws Error 3265 for an index out of range.
    const ProviderError& Item(long index) const;
    void Clear() { items_.clear(); }
    // Used by the layer when a provider operation fails.
    void replace(std::vector<ProviderError> items) { items_ = std::move(items); }

private:
    std::vector<ProviderError> items_;
};

}  // namespace dbaccess
