#include "transfer/ReadWhileWriting.h"

#include <system_error>

namespace transfer {

bool ReadWhileWriting::write(dbaccess::Recordset& sourceRows, std::size_t count, dbaccess::Connection& dest,
                             const std::function<bool()>& write) {
    const bool reads = choice_ == SourceReading::WhileWriting ||
                       (choice_ == SourceReading::AsMeasured && dest.IsOpen() &&
                        dest.session().readingWhileWritingPays());
    dbaccess::ReadingThread* reader = reads ? thread() : nullptr;
    if (!reader) return write();
    bool written = false;
    sourceRows.ReadAheadWhile(count, *reader, dest, [&] { written = write(); });
    return written;
}

dbaccess::ReadingThread* ReadWhileWriting::thread() {
    if (!thread_ && !noThread_) {
        try {
            thread_ = std::make_unique<dbaccess::ReadingThread>();
        } catch (const std::system_error&) {
            noThread_ = true;  // reading in turn gives the same rows, only later
        }
    }
    return thread_.get();
}

}  // namespace transfer
