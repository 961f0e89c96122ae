// The objects the window owns for its procedures, each created the first time a procedure asks
// for it and kept until the window closes: the two database sessions, the field finder, the
// progress window, the utilities and the two recordsets of a transfer. The two sessions know which
// is the source and which the destination, and say so when they cannot connect.
#pragma once

#include "dbaccess/Recordset.h"
#include "support/DataLink.h"
#include "support/Dialogs.h"
#include "support/FieldFinder.h"
#include "support/ProgressWindow.h"
#include "support/Toolkit.h"

#include <memory>

namespace support {

class FormObjects {
public:
    explicit FormObjects(Dialogs& dialogs) : dialogs_(dialogs) {}

    Dialogs& dialogs() { return dialogs_; }
    DataLink& SourceLink();
    DataLink& DestLink();
    FieldFinder& Finder();
    ProgressWindow& Progress();
    Toolkit& Tools();
    bool HasTools() const { return tools_ != nullptr; }
    dbaccess::Recordset& SourceRows();
    dbaccess::Recordset& DestRows();

private:
    Dialogs& dialogs_;
    std::unique_ptr<DataLink> sourceLink_, destLink_;
    std::unique_ptr<FieldFinder> finder_;
    std::unique_ptr<ProgressWindow> progress_;
    std::unique_ptr<Toolkit> tools_;
    std::unique_ptr<dbaccess::Recordset> sourceRows_, destRows_;
};

}  // namespace support
