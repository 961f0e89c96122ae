#include "connect/Command2.h"

#include "connect/Command2Recovery.h"
#include "connect/Command2Steps.h"
#include "support/SpaceTrim.h"
#include "dbaccess/Connection.h"
#include "dbaccess/Recordset.h"
#include "dbaccess/Value.h"

#include <memory>
#include <string>

namespace connecting {

namespace {

using command2::Link;
using command2::Recovery;
using command2::Step;

// One press of "Conectar al Servidor": runs the steps in order, and sends every failure to the
// handler, which says whether the failed step runs again, is passed over, or the press ends.
class Command2Procedure {
public:
    Command2Procedure(ConnectForm& form, support::FormObjects& objects) : form_(form), objects_(objects) {}

    void run() {
        Step step = Step::IsAccessSource;
        while (step != Step::End) {
            try {
                step = runStep(step);
            } catch (const dbaccess::Error& failure) {
                switch (command2::recoverFromFailure(failure, objects_)) {
                    case Recovery::Retry: break;  // the same step again, with all of its reads
                    case Recovery::PassOver: step = command2::continueAfterPassOver(step); break;
                    case Recovery::End: step = Step::End; break;
                }
            }
        }
    }

private:
    support::DataLink& link(Link which) { return which == Link::Source ? objects_.SourceLink() : objects_.DestLink(); }

    // Tag lookup, read, trim, write — in this order, so a failure leaves the property as it was.
    void takeField(const command2::FieldStep& f) {
        const std::int16_t index = objects_.Finder().IndexOf(QString::fromLatin1(f.tag), form_.txtfields());
        const QString value = support::trimSpaces(form_.txtfields().Text(index));
        link(f.link).*f.property = value;
    }

    const dbaccess::Value& catalogueValue(const char* column) {
        return catalogue_->fields().Item(std::string(column)).value();
    }

    Step runStep(Step step) {
        if (const auto field = command2::fieldStep(step)) {
            takeField(*field);
            return command2::continueAfterPassOver(step);  // the next step as written
        }
        support::DataLink& source = objects_.SourceLink();
        switch (step) {
            case Step::IsAccessSource:
                return form_.OptTipo0Selected() ? Step::CloseSourceConnection : Step::IsSourceConnected;
            case Step::CloseSourceConnection: source.Connection().Close(); return Step::ChooseJetProvider;
            case Step::ChooseJetProvider: {
                const bool jet35 = form_.OptJet0Selected();
                const QString jet35Name = source.Jet35Provider();
                const QString jet40Name = source.Jet40Provider();
                source.Provider = jet35 ? jet35Name : jet40Name;
                return Step::AccessFileField;
            }
            case Step::SetAccessMode: source.setAccessMode(true); return Step::AccessPasswordField;
            case Step::ConnectSourceFile: source.ConnectFile(); return Step::IsDestConnected;
            case Step::IsSourceConnected: return source.Connected() ? Step::IsDestConnected : Step::SourceSqlProvider;
            case Step::SourceSqlProvider:
                source.Provider = objects_.DestLink().SqlProvider();
                return Step::SourceServerField;
            case Step::ConnectSourceServer: source.Connect(0, 3); return Step::IsDestConnected;
            case Step::IsDestConnected:
                return objects_.DestLink().Connected() ? Step::ClearList : Step::DestSqlProvider;
            case Step::DestSqlProvider: {
                support::DataLink& dest = objects_.DestLink();
                dest.Provider = dest.SqlProvider();
                return Step::DestServerField;
            }
            case Step::ConnectDestServer: objects_.DestLink().Connect(0, 3); return Step::ClearList;
            case Step::ClearList: form_.List1().Clear(); return Step::QueryCatalogue;
            case Step::QueryCatalogue:
                catalogue_ = source.Connection().OpenSchema(dbaccess::adSchemaTables);
                return Step::IsCatalogueEmpty;
            case Step::IsCatalogueEmpty: return catalogue_->BOF() ? Step::RefreshList : Step::IsCatalogueAtEnd;
            case Step::IsCatalogueAtEnd:
                // A catalogue query that failed and was passed over leaves the rowset closed; every
                // step on it would fail with 3704 and be passed over silently, round and round. The
                // walk is over instead.
                if (!catalogue_->IsOpen()) return Step::RefreshList;
                return catalogue_->EOF() ? Step::RefreshList : Step::IsBaseTable;
            case Step::IsBaseTable: {
                const dbaccess::Value& type = catalogueValue("TABLE_TYPE");
                const bool baseTable = !type.isNull() && dbaccess::equalsNoCase(type.toText(), "TABLE");
                return baseTable ? Step::AddTableName : Step::NextCatalogueRow;
            }
            case Step::AddTableName: {
                const dbaccess::Value name = objects_.Tools().NullToEmpty(catalogueValue("TABLE_NAME"));
                form_.List1().AddItem(QString::fromStdString(name.toText()));
                return Step::NextCatalogueRow;
            }
            case Step::NextCatalogueRow: catalogue_->MoveNext(); return Step::BackToEndTest;
            case Step::BackToEndTest: return Step::IsCatalogueAtEnd;
            case Step::RefreshList: form_.List1().Refresh(); return Step::End;
            default:  // the field steps, handled above, and End
                return Step::End;
        }
    }

    ConnectForm& form_;
    support::FormObjects& objects_;
    // Until the catalogue query fills it, a new closed rowset: every operation on it fails with
    // 3704. Released, not closed, when the press ends.
    std::unique_ptr<dbaccess::Recordset> catalogue_ = std::make_unique<dbaccess::Recordset>();
};

}  // namespace

void Command2_Click(ConnectForm& form, support::FormObjects& objects) { Command2Procedure(form, objects).run(); }

}  // namespace connecting
