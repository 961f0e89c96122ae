// The numbered steps of "Conectar al Servidor", as data. Step n of the enum is step n of the
// procedure, so the code reads beside the written sequence: the Access source set-up (1–7), the
// server source set-up (8–14), the destination set-up (15–21) and the catalogue walk that fills
// the table list (22–30). Two tables live here: which field each field step takes to which session
// property, and which step follows a failed step that the operator (or the handler) passes over.
#pragma once

#include "support/DataLink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace connecting::command2 {

enum class Step : std::uint8_t {
    IsAccessSource = 1,     // 1  test: is OptTipo(0) "&Access" set?
    CloseSourceConnection,  // 2  close the source session's connection
    ChooseJetProvider,      // 3  Jet 3.5 or Jet 4.0 provider name to the source
    AccessFileField,        // 4  field "baseaccess" to the source's Database
    SetAccessMode,          // 5  AccessMode = True on the source
    AccessPasswordField,    // 6  field "baseaccesspassword" to the source's Password
    ConnectSourceFile,      // 7  ConnectFile on the source, then step 15
    IsSourceConnected,      // 8  test: does the source report Connected?
    SourceSqlProvider,      // 9  the destination's SQL provider name to the source
    SourceServerField,      // 10 field "ServerOri" to the source's Server
    SourceDatabaseField,    // 11 field "databaseOri" to the source's Database
    SourceUserField,        // 12 field "usuarioOri" to the source's User
    SourcePasswordField,    // 13 field "passwordOri" to the source's Password
    ConnectSourceServer,    // 14 Connect 0, 3 on the source
    IsDestConnected,        // 15 test: does the destination report Connected?
    DestSqlProvider,        // 16 the destination's SQL provider name to the destination
    DestServerField,        // 17 field "Server" to the destination's Server
    DestDatabaseField,      // 18 field "database" to the destination's Database
    DestUserField,          // 19 field "usuario" to the destination's User
    DestPasswordField,      // 20 field "password" to the destination's Password
    ConnectDestServer,      // 21 Connect 0, 3 on the destination
    ClearList,              // 22 clear List1
    QueryCatalogue,         // 23 OpenSchema(adSchemaTables) on the source
    IsCatalogueEmpty,       // 24 test: catalogue at BOF?
    IsCatalogueAtEnd,       // 25 test: catalogue at EOF?
    IsBaseTable,            // 26 test: TABLE_TYPE equals "TABLE" (any case)?
    AddTableName,           // 27 TABLE_NAME, null made empty, appended to List1
    NextCatalogueRow,       // 28 MoveNext
    BackToEndTest,          // 29 go to step 25
    RefreshList,            // 30 redraw List1; the procedure ends
    End,                    // not a step: the procedure is over
};

inline constexpr std::size_t kStepCount = 30;

constexpr std::size_t number(Step step) { return static_cast<std::size_t>(step); }

// A step that takes one entry field to one property of one session.
enum class Link : std::uint8_t { Source, Destination };
struct FieldStep {
    Step step;
    const char* tag;  // the text the field is looked up by (the lookup ignores case)
    Link link;
    QString support::DataLink::*property;
};

inline const std::array<FieldStep, 10> kFieldSteps{{
    {Step::AccessFileField, "baseaccess", Link::Source, &support::DataLink::Database},
    {Step::AccessPasswordField, "baseaccesspassword", Link::Source, &support::DataLink::Password},
    {Step::SourceServerField, "ServerOri", Link::Source, &support::DataLink::Server},
    {Step::SourceDatabaseField, "databaseOri", Link::Source, &support::DataLink::Database},
    {Step::SourceUserField, "usuarioOri", Link::Source, &support::DataLink::User},
    {Step::SourcePasswordField, "passwordOri", Link::Source, &support::DataLink::Password},
    {Step::DestServerField, "Server", Link::Destination, &support::DataLink::Server},
    {Step::DestDatabaseField, "database", Link::Destination, &support::DataLink::Database},
    {Step::DestUserField, "usuario", Link::Destination, &support::DataLink::User},
    {Step::DestPasswordField, "password", Link::Destination, &support::DataLink::Password},
}};

inline std::optional<FieldStep> fieldStep(Step step) {
    for (const FieldStep& f : kFieldSteps)
        if (f.step == step) return f;
    return std::nullopt;
}

// Where the procedure goes on when a failed step is passed over: as if the step had ended
// normally. A failed test goes on with the step directly below it, the branch the test guards.
struct PassOver {
    Step failed;
    Step continueWith;
};

inline constexpr std::array<PassOver, kStepCount> kPassOver{{
    {Step::IsAccessSource, Step::CloseSourceConnection},  // the Access path
    {Step::CloseSourceConnection, Step::ChooseJetProvider},
    {Step::ChooseJetProvider, Step::AccessFileField},
    {Step::AccessFileField, Step::SetAccessMode},
    {Step::SetAccessMode, Step::AccessPasswordField},
    {Step::AccessPasswordField, Step::ConnectSourceFile},
    {Step::ConnectSourceFile, Step::IsDestConnected},    // the jump that ends the Access set-up
    {Step::IsSourceConnected, Step::SourceSqlProvider},  // the server source set-up
    {Step::SourceSqlProvider, Step::SourceServerField},
    {Step::SourceServerField, Step::SourceDatabaseField},
    {Step::SourceDatabaseField, Step::SourceUserField},
    {Step::SourceUserField, Step::SourcePasswordField},
    {Step::SourcePasswordField, Step::ConnectSourceServer},
    {Step::ConnectSourceServer, Step::IsDestConnected},
    {Step::IsDestConnected, Step::DestSqlProvider},  // the destination set-up
    {Step::DestSqlProvider, Step::DestServerField},
    {Step::DestServerField, Step::DestDatabaseField},
    {Step::DestDatabaseField, Step::DestUserField},
    {Step::DestUserField, Step::DestPasswordField},
    {Step::DestPasswordField, Step::ConnectDestServer},
    {Step::ConnectDestServer, Step::ClearList},
    {Step::ClearList, Step::QueryCatalogue},
    {Step::QueryCatalogue, Step::IsCatalogueEmpty},
    {Step::IsCatalogueEmpty, Step::IsCatalogueAtEnd},
    {Step::IsCatalogueAtEnd, Step::IsBaseTable},
    {Step::IsBaseTable, Step::AddTableName},  // the row's name is added
    {Step::AddTableName, Step::NextCatalogueRow},
    {Step::NextCatalogueRow, Step::BackToEndTest},
    {Step::BackToEndTest, Step::IsCatalogueAtEnd},
    {Step::RefreshList, Step::End},
}};

constexpr bool passOverTableInStepOrder() {
    for (std::size_t i = 0; i < kPassOver.size(); ++i)
        if (number(kPassOver[i].failed) != i + 1) return false;
    return true;
}
static_assert(passOverTableInStepOrder(), "kPassOver must list the steps 1 to 30 in order");

constexpr Step continueAfterPassOver(Step failed) { return kPassOver[number(failed) - 1].continueWith; }

}  // namespace connecting::command2
