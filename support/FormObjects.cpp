#include "support/FormObjects.h"

namespace support {

namespace {
// Creates the object the first time it is asked for and keeps it.
template <class T, class... Args>
T& firstUse(std::unique_ptr<T>& slot, Args&... args) {
    if (!slot) slot = std::make_unique<T>(args...);
    return *slot;
}
}  // namespace

DataLink& FormObjects::SourceLink() {
    LinkRole role = LinkRole::Source;
    return firstUse(sourceLink_, dialogs_, role);
}
DataLink& FormObjects::DestLink() {
    LinkRole role = LinkRole::Destination;
    return firstUse(destLink_, dialogs_, role);
}
FieldFinder& FormObjects::Finder() { return firstUse(finder_); }
ProgressWindow& FormObjects::Progress() { return firstUse(progress_, dialogs_); }
Toolkit& FormObjects::Tools() { return firstUse(tools_, dialogs_); }
dbaccess::Recordset& FormObjects::SourceRows() { return firstUse(sourceRows_); }
dbaccess::Recordset& FormObjects::DestRows() { return firstUse(destRows_); }

}  // namespace support
