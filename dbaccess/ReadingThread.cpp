#include "dbaccess/ReadingThread.h"

#include <utility>

namespace dbaccess {

namespace {
// Readings lent and not yet let go of, over every reading thread: waitForReadings' count.
std::mutex readingsMutex;
std::condition_variable readingsDone;
std::size_t readingsUnderWay = 0;  // guarded by readingsMutex

void readingLent() {
    std::lock_guard lock(readingsMutex);
    ++readingsUnderWay;
}
void readingLetGo() {
    {
        std::lock_guard lock(readingsMutex);
        --readingsUnderWay;
    }
    readingsDone.notify_all();
}
}  // namespace

void ReadingThread::waitForReadings() {
    std::unique_lock lock(readingsMutex);
    readingsDone.wait(lock, [] { return readingsUnderWay == 0; });
}

std::size_t ReadingThread::lendings() const {
    std::lock_guard lock(mutex_);
    return lendings_;
}

ReadingThread::ReadingThread() : thread_([this] { readWhenLent(); }) {}

ReadingThread::~ReadingThread() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        stop_ = true;
    }
    lent_.notify_one();
    thread_.join();
}

void ReadingThread::lend(Cursor& cursor, std::size_t wanted, RowsRead storage) {
    {
        std::lock_guard lock(mutex_);
        if (reading_) throw misuse("el hilo de lectura ya tiene un cursor prestado.", "ReadingThread");
        cursor_ = &cursor;
        wanted_ = wanted;
        rows_ = std::move(storage);
        rows_.count = 0;
        rows_.ended = false;
        rows_.failure.reset();
        rows_.otherError = nullptr;
        stop_ = false;
        reading_ = true;
        ++lendings_;
        readingLent();
    }
    lent_.notify_one();
}

RowsRead ReadingThread::takeBack() {
    std::unique_lock lock(mutex_);
    stop_ = true;
    finished_.wait(lock, [this] { return !reading_; });
    cursor_ = nullptr;
    return std::exchange(rows_, RowsRead{});
}

void ReadingThread::readWhenLent() {
    std::unique_lock lock(mutex_);
    for (;;) {
        lent_.wait(lock, [this] { return quit_ || (reading_ && cursor_); });
        if (quit_) break;
        Cursor& cursor = *cursor_;
        const std::size_t wanted = wanted_;
        RowsRead rows = std::move(rows_);
        lock.unlock();
        read(cursor, wanted, rows);
        lock.lock();
        rows_ = std::move(rows);
        reading_ = false;
        readingLetGo();
        finished_.notify_all();
    }
    // A reading lent and never taken back is let go of, so that the destructor's join returns.
    if (std::exchange(reading_, false)) readingLetGo();
    finished_.notify_all();
}

// Fetches row after row until `wanted` are read, the rows are over, a fetch fails, or the owner
// asks for its cursor back; the stop is looked at between two rows, never during a fetch.
void ReadingThread::read(Cursor& cursor, std::size_t wanted, RowsRead& into) {
    auto stopAsked = [this] {
        std::lock_guard lock(mutex_);
        return stop_;
    };
    while (into.count < wanted && !stopAsked()) {
        if (into.rows.size() == into.count) into.rows.emplace_back();
        try {
            if (!cursor.next(into.rows[into.count])) {
                into.ended = true;
                return;
            }
        } catch (const Error& e) {
            into.failure = e;
            return;
        } catch (...) {
            into.otherError = std::current_exception();
            return;
        }
        ++into.count;
    }
}

}  // namespace dbaccess
