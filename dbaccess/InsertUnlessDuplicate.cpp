// The default way a session answers a duplicate key instead of throwing it: the engine's own insert
// throws, and the failure is caught here when it is nothing but a duplicate. A failure that also
// reports lost writes is more than a refused row (the group went with it) and is thrown on, as
// every other failure is; so is one whose text is not its first record's, which the row copy could
// not tell apart from the records alone.
#include "dbaccess/Engine.h"

namespace dbaccess {

bool Session::insertListedRowUnlessDuplicate(const std::string& table, const std::vector<std::string>& columns,
                                             std::uint64_t listId, const std::vector<Value>& values,
                                             std::vector<ProviderError>& duplicate) {
    try {
        insertListedRow(table, columns, listId, values);
        return true;
    } catch (const Error& failure) {
        const auto& records = failure.providerErrors();
        if (records.empty() || records.front().nativeError != native::DuplicateKey || failure.lostWrites() > 0 ||
            failure.number() != errc::ProviderFailure || failure.description() != records.front().description ||
            failure.source() != records.front().source)
            throw;
        duplicate = records;
        return false;
    }
}

}  // namespace dbaccess
