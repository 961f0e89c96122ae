// A database session that stands in front of a real one and can be told to fail: the next
// queries, the next inserts, or the n-th row fetched from the next cursor, throw a failure of this session (with
// provider records when asked, as an engine would). It also records every SQL text the program
// sent, before translation, so a test can read what the transfer asked for; the texts it only
// asked to count are kept apart, and a count can be made to fail too.
#pragma once

#include "dbaccess/Engine.h"
#include "dbaccess/Error.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <string>
#include <vector>

namespace transfer_tests {

struct InjectedFailure {
    int times = 0;  // how many calls fail; -1 every call from then on (a connection that died)
    std::vector<dbaccess::ProviderError> records;  // empty: a failure without provider errors
    // Writes that had succeeded and that the failure says were lost with it (a lost write group),
    // reported by its first firing only, as the write group does.
    std::size_t lostWrites = 0;

    bool fire() {
        if (times == 0) return false;
        if (times > 0) --times;
        return true;
    }
    [[noreturn]] void raise() {
        if (records.empty())
            throw dbaccess::Error(dbaccess::errc::ApplicationDefined, "injected failure", "FaultySession");
        dbaccess::Error failure = dbaccess::providerFailure(records);
        failure.setLostWrites(std::exchange(lostWrites, 0));
        throw failure;
    }
};

class FaultySession : public dbaccess::Session {
public:
    explicit FaultySession(std::unique_ptr<dbaccess::Session> inner) : inner_(std::move(inner)) {}

    InjectedFailure queryFailure;
    // The row fetch that fails first (1-based, counted over the next cursors the session opens).
    int failFetchNumber = 0;
    InjectedFailure fetchFailure;
    InjectedFailure insertFailure;
    InjectedFailure countFailure;
    // Called before every row fetch with its number (1-based over the session's cursors), so a
    // test can arm a failure or disturb a server at a given row.
    std::function<void(int)> onFetch;
    std::vector<std::string> sqlSent;
    std::vector<std::string> sqlCounted;
    // Row fetches made on another thread than the one that made the session, and whether the
    // fetch that failed as asked was one of them.
    int fetchesOnAnotherThread() const { return fetchesElsewhere_; }
    // Safe to ask from any thread while another fetches.
    int fetches() const { return fetches_.load(); }
    // Called as every batch reaches the session, before it is written.
    std::function<void()> onBatch;
    bool failedOnAnotherThread() const { return failedElsewhere_; }

    // Called before every look at the catalogue with its number (1-based), so that a test can
    // change the database through another connection between two of the run's lookups.
    std::function<void(int)> onCatalogue;
    std::unique_ptr<dbaccess::Cursor> tables() override {
        if (onCatalogue) onCatalogue(++catalogueLooks_);
        return inner_->tables();
    }
    std::unique_ptr<dbaccess::Cursor> tablesPossiblyNamed(const std::string& name) override {
        if (onCatalogue) onCatalogue(++catalogueLooks_);
        return inner_->tablesPossiblyNamed(name);
    }
    std::unique_ptr<dbaccess::Cursor> query(const std::string& sql,
                                            const std::vector<dbaccess::Value>& params) override {
        if (queryFailure.fire()) queryFailure.raise();
        return std::make_unique<FaultyCursor>(*this, inner_->query(sql, params));
    }
    std::string quoteIdentifier(std::string_view name) const override { return inner_->quoteIdentifier(name); }
    std::string translateSql(const std::string& sql) const override {
        const_cast<FaultySession*>(this)->sqlSent.push_back(sql);
        return inner_->translateSql(sql);
    }
    // A count translates its text first: that text was counted, not run.
    std::optional<long long> countRows(const std::string& translatedSql) override {
        if (!sqlSent.empty()) {
            sqlCounted.push_back(sqlSent.back());
            sqlSent.pop_back();
        }
        if (countFailure.fire()) countFailure.raise();
        return inner_->countRows(translatedSql);
    }
    std::vector<std::string> primaryKey(const std::string& table) override { return inner_->primaryKey(table); }
    void insertRow(const std::string& table, const std::vector<std::string>& columns,
                   const std::vector<dbaccess::Value>& values) override {
        if (insertFailure.fire()) insertFailure.raise();
        inner_->insertRow(table, columns, values);
    }
    void insertListedRow(const std::string& table, const std::vector<std::string>& columns, std::uint64_t listId,
                         const std::vector<dbaccess::Value>& values) override {
        if (insertFailure.fire()) insertFailure.raise();
        inner_->insertListedRow(table, columns, listId, values);
    }
    // An injected failure is thrown, a duplicate key injected among them too; the real session's
    // own duplicates are answered as it answers them.
    bool insertListedRowUnlessDuplicate(const std::string& table, const std::vector<std::string>& columns,
                                        std::uint64_t listId, const std::vector<dbaccess::Value>& values,
                                        std::vector<dbaccess::ProviderError>& duplicate) override {
        if (insertFailure.fire()) insertFailure.raise();
        return inner_->insertListedRowUnlessDuplicate(table, columns, listId, values, duplicate);
    }
    // Batches go through to the real session, except while an insert failure is armed: the rows
    // then go one by one and the failure meets exactly the insert it was meant for.
    std::size_t batchCapacity(const std::string& table, std::size_t columns) override {
        return inner_->batchCapacity(table, columns);
    }
    bool insertBatch(const std::string& table, const std::vector<std::string>& columns, std::uint64_t listId,
                     const dbaccess::RowBatch& batch) override {
        if (onBatch) onBatch();
        ++batchesTried;
        if (insertFailure.times != 0 || failBatches) return false;
        const bool written = inner_->insertBatch(table, columns, listId, batch);
        if (written) batchRowsWritten += batch.rows();
        return written;
    }
    bool skipsDuplicatesInBatch(const std::string& table) override { return inner_->skipsDuplicatesInBatch(table); }
    bool updatesFoundRowsInBatch(const std::string& table, const std::string& keyColumn) override {
        return inner_->updatesFoundRowsInBatch(table, keyColumn);
    }
    bool writeBatchUpdatingFound(const std::string& table, const std::vector<std::string>& columns,
                                 std::uint64_t listId, const dbaccess::RowBatch& batch, std::size_t keyColumn,
                                 std::vector<char>& updated) override {
        if (onBatch) onBatch();
        ++batchesTried;
        if (insertFailure.times != 0 || failBatches) return false;
        const bool written = inner_->writeBatchUpdatingFound(table, columns, listId, batch, keyColumn, updated);
        if (written) {
            for (char u : updated) (u ? batchRowsUpdated : batchRowsWritten) += 1;
        }
        return written;
    }
    bool insertBatchSkippingDuplicates(const std::string& table, const std::vector<std::string>& columns,
                                       std::uint64_t listId, const dbaccess::RowBatch& batch,
                                       std::vector<char>& skipped) override {
        if (onBatch) onBatch();
        ++batchesTried;
        if (insertFailure.times != 0 || failBatches) return false;
        const bool written = inner_->insertBatchSkippingDuplicates(table, columns, listId, batch, skipped);
        if (written) {
            for (char s : skipped) (s ? batchRowsSkipped : batchRowsWritten) += 1;
        }
        return written;
    }
    std::optional<dbaccess::Value> lastInsertedAutoIncrement() override { return inner_->lastInsertedAutoIncrement(); }
    int batchesTried = 0;
    std::size_t batchRowsWritten = 0;
    std::size_t batchRowsSkipped = 0;  // duplicates a batch skipped itself
    std::size_t batchRowsUpdated = 0;  // rows a batch found by their key and updated
    bool failBatches = false;          // every batch fails, as one whose row the destination refuses

    long updateRow(const std::string& table, const std::vector<std::string>& setColumns,
                   const std::vector<dbaccess::Value>& setValues, const std::vector<std::string>& keyColumns,
                   const std::vector<dbaccess::Value>& keyValues) override {
        return inner_->updateRow(table, setColumns, setValues, keyColumns, keyValues);
    }
    bool refusalKeepsWriteGroup() const override { return inner_->refusalKeepsWriteGroup(); }
    void commit() override { inner_->commit(); }
    void setGroupClock(dbaccess::GroupClock clock) override { inner_->setGroupClock(std::move(clock)); }
    bool broken() const override { return inner_->broken(); }
    bool readsOnAnotherThread() const override { return inner_->readsOnAnotherThread(); }
    bool readingWhileWritingPays() const override { return inner_->readingWhileWritingPays(); }

private:
    class FaultyCursor : public dbaccess::Cursor {
    public:
        FaultyCursor(FaultySession& owner, std::unique_ptr<dbaccess::Cursor> inner)
            : owner_(owner), inner_(std::move(inner)) {}
        const std::vector<dbaccess::ColumnInfo>& columns() const override { return inner_->columns(); }
        bool next(std::vector<dbaccess::Value>& row) override {
            const int fetch = ++owner_.fetches_;
            const bool elsewhere = std::this_thread::get_id() != owner_.madeOn_;
            if (elsewhere) ++owner_.fetchesElsewhere_;
            if (owner_.onFetch) owner_.onFetch(fetch);
            if (owner_.failFetchNumber > 0 && fetch >= owner_.failFetchNumber && owner_.fetchFailure.fire()) {
                owner_.failedElsewhere_ = elsewhere;
                owner_.fetchFailure.raise();
            }
            return inner_->next(row);
        }

    private:
        FaultySession& owner_;
        std::unique_ptr<dbaccess::Cursor> inner_;
    };

    std::unique_ptr<dbaccess::Session> inner_;
    int catalogueLooks_ = 0;
    std::atomic<int> fetches_{0};
    // Written by whichever thread holds the source's cursor, one at a time, as the session's own
    // state is.
    const std::thread::id madeOn_ = std::this_thread::get_id();
    int fetchesElsewhere_ = 0;
    bool failedElsewhere_ = false;
};

}  // namespace transfer_tests
