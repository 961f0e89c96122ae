// "Conectar al Servidor" driven end to end: real SQLite files as the server databases, the real
// Access files where they are present, scripted sessions for the catalogue rows an engine cannot
// produce, and scripted dialogs that answer the handler's questions and record what was shown.
#include "connect/Command2.h"
#include "support/FormObjects.h"
#include "support/ScriptedDialogs.h"
#include "tests/common/Prerequisites.h"
#include "tests/connect/FakeCatalogSession.h"
#include "tests/connect/FakeConnectForm.h"
#include "tests/common/SqliteFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace connect_tests {
namespace {

using dbaccess::Value;
using testing_support::runSqlite;
using support::mb::Abort;
using support::mb::Ignore;
using support::mb::Retry;
using Kind = support::ScriptedDialogs::Shown::Kind;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Wraps Value::text so the scripted catalogue rows below stay short.
Value text(const char* s) { return Value::text(s); }

// Each test gets its own temporary folder holding a source and a destination SQLite file, a form
// whose database fields point at them, and scripted dialogs behind the shared FormObjects.
class Command2Test : public testing::Test {
protected:
    void SetUp() override {
        // Without the temporary folder the paths below would be meaningless, so the test stops
        // here instead of failing later for an unrelated reason.
        ASSERT_TRUE(dir_.isValid());
        sourcePath = dir_.filePath("origen.db");
        destPath = dir_.filePath("destino.db");
        // The source gets an AUTOINCREMENT table, a plain table and a view, so its catalogue holds
        // entries that are not base tables and must be filtered out.
        runSqlite(sourcePath,
                  {"CREATE TABLE CLIENTES (CODIGO INTEGER PRIMARY KEY AUTOINCREMENT, NOMBRE TEXT)",
                   "CREATE TABLE ARTICULOS (CODIGO TEXT)", "CREATE VIEW RESUMEN AS SELECT CODIGO FROM CLIENTES",
                   "INSERT INTO CLIENTES (NOMBRE) VALUES ('uno')"});  // fills sqlite_sequence
        // The destination only has to open; its table is never expected in the list.
        runSqlite(destPath, {"CREATE TABLE CLIENTES (CODIGO INTEGER, NOMBRE TEXT)"});
        // Only the two database fields are filled; every other field stays empty unless a test
        // sets it.
        form.fields.set("databaseori", sourcePath);
        form.fields.set("database", destPath);
    }

    // Runs the handler on the fixture's form and objects, as a click on the button would.
    void press() { connecting::Command2_Click(form, objects); }

    // Puts a scripted session behind the source, which then reports itself open.
    FakeCatalogSession& scriptedSource() {
        // The reference is taken before the session is moved into the connection, so the test can
        // still script it after handing it over.
        auto session = std::make_unique<FakeCatalogSession>();
        FakeCatalogSession& ref = *session;
        objects.SourceLink().Connection().OpenWith(std::move(session));
        return ref;
    }

    // Names a file inside a folder that does not exist, so opening it as the destination fails.
    QString missingFolderPath() const { return dir_.filePath("no-such-folder/destino.db"); }

    // Member order matters: dialogs is declared before objects, so it is built first and can be
    // handed to objects' initializer.
    QTemporaryDir dir_;
    QString sourcePath, destPath;
    support::ScriptedDialogs dialogs;
    support::FormObjects objects{dialogs};
    FakeConnectForm form;
};

// A first press with two valid files opens both server sessions without showing any dialog and
// fills the list from the source catalogue.
TEST_F(Command2Test, OpensBothServerSessionsAndListsOnlyBaseTables) {
    press();

    EXPECT_THAT(dialogs.shown(), IsEmpty());
    EXPECT_TRUE(objects.SourceLink().Connected());
    EXPECT_TRUE(objects.DestLink().Connected());
    EXPECT_EQ(objects.SourceLink().Provider, objects.DestLink().SqlProvider());
    EXPECT_EQ(objects.DestLink().Provider, objects.DestLink().SqlProvider());
    EXPECT_FALSE(objects.SourceLink().AccessMode());
    // The view and SQLite's own sqlite_sequence are catalogue entries but not base tables.
    EXPECT_THAT(form.list.items, UnorderedElementsAre("CLIENTES", "ARTICULOS"));
    // The list is cleared exactly once and redrawn exactly once per successful listing.
    EXPECT_EQ(form.list.clears, 1);
    EXPECT_EQ(form.list.refreshes, 1);
}

// Everything changed after the first press (a new source file, a user name, a stray list entry, a
// new table) shows whether the open sessions are reused and only the list is rebuilt.
TEST_F(Command2Test, SecondPressWithBothSessionsOpenOnlyRebuildsTheList) {
    press();
    const QString otherPath = dir_.filePath("otro.db");
    runSqlite(otherPath, {"CREATE TABLE OTRA (X INTEGER)"});
    form.fields.set("databaseori", otherPath);
    form.fields.set("usuario", "alguien");
    form.list.items.push_back("sobrante");
    runSqlite(sourcePath, {"CREATE TABLE NUEVA (X INTEGER)"});

    press();

    EXPECT_THAT(dialogs.shown(), IsEmpty());
    EXPECT_EQ(objects.SourceLink().Database, sourcePath);  // fields not read again
    // The user typed after the first press never reaches the link, because the fields are read
    // only when the sessions are opened.
    EXPECT_EQ(objects.DestLink().User, "");
    EXPECT_THAT(form.list.items, UnorderedElementsAre("CLIENTES", "ARTICULOS", "NUEVA"));
    // One clear per press; the stray "sobrante" entry disappears with the second clear.
    EXPECT_EQ(form.list.clears, 2);
}

// Only blanks at either end are removed: a tab is kept and a blank inside the text stays.
TEST_F(Command2Test, FieldsLoseLeadingAndTrailingSpacesOnly) {
    form.fields.set("databaseori", "  " + sourcePath + "  ");
    form.fields.set("usuarioori", "  ana\t ");
    form.fields.set("passwordori", "  s3 cret  ");
    form.fields.set("Serverori", "   ");
    form.fields.set("database", " " + destPath);
    form.fields.set("usuario", " luis");
    form.fields.set("password", "\tclave ");

    press();

    const support::DataLink& source = objects.SourceLink();
    const support::DataLink& dest = objects.DestLink();
    // A field holding only blanks becomes empty.
    EXPECT_EQ(source.Server, "");
    EXPECT_EQ(source.Database, sourcePath);
    // The trailing tab survives because it is not a blank, even though the blank after it is
    // removed.
    EXPECT_EQ(source.User, "ana\t");
    EXPECT_EQ(source.Password, "s3 cret");
    EXPECT_EQ(dest.Database, destPath);
    EXPECT_EQ(dest.User, "luis");
    EXPECT_EQ(dest.Password, "\tclave");
    EXPECT_THAT(form.list.items, UnorderedElementsAre("CLIENTES", "ARTICULOS"));
}

// Type matching ignores case, since "table" and "Table" count as base tables, and the list keeps
// the catalogue's order rather than sorting.
TEST_F(Command2Test, CatalogueRowsAreListedByTypeInCatalogueOrder) {
    scriptedSource().catalogue = catalogueOf({
        {text("A"), text("TABLE")},
        {text("V"), text("VIEW")},
        {text("b"), text("table")},
        {text("S"), text("SYSTEM TABLE")},
        {text("T"), text("TABLE ")},  // whole-text comparison: a trailing blank is another type
        {text("N"), Value()},         // a null type never matches
        {Value(), text("Table")},     // a null name is an empty entry
        {text("c"), text("TABLE")},
    });

    press();

    EXPECT_THAT(dialogs.shown(), IsEmpty());
    // Traced: A (TABLE) kept, V and S dropped, b (table) kept, T and N dropped, the null name with
    // "Table" becomes "", c kept.
    EXPECT_THAT(form.list.items, ElementsAre("A", "b", "", "c"));
}

// An empty catalogue still clears the old entry and redraws the list once, and shows no dialog.
TEST_F(Command2Test, EmptyCatalogueLeavesTheListEmptyAndRedrawsIt) {
    scriptedSource().catalogue = catalogueOf({});
    form.list.items = {"anterior"};
    // The old entry is selected, so the test also checks that a selection does not keep it in the
    // list.
    form.list.selected = {true};

    press();

    EXPECT_THAT(form.list.items, IsEmpty());
    EXPECT_EQ(form.list.refreshes, 1);
    EXPECT_THAT(dialogs.shown(), IsEmpty());
}

// The catalogue query fails once with a provider error whose native number is negative.
struct CatalogueFailureCase {
    // Used as the suffix of the generated test name.
    const char* name;
    // The answer queued for the single box that reports the failure.
    std::int16_t answer;
    // The list entries expected after the answer has been followed.
    std::vector<QString> list;
    // How many times the list is expected to be redrawn.
    int refreshes;
    // How many times the session is expected to be asked for its catalogue.
    int catalogueRequests;
};

class CatalogueQueryFailure : public Command2Test, public testing::WithParamInterface<CatalogueFailureCase> {};

// The box text is the provider description, a blank, then the native number with its minus sign,
// under the operator warning title.
TEST_P(CatalogueQueryFailure, ShowsTheNativeErrorWithItsSignAndFollowsTheAnswer) {
    const CatalogueFailureCase& c = GetParam();
    FakeCatalogSession& source = scriptedSource();
    source.catalogue = catalogueOf({{text("A"), text("TABLE")}});
    // Only the first catalogue request fails, so a retry succeeds with the single row A.
    source.catalogueFailures = 1;
    source.catalogueFailure = {{-1, "HY000", "Catálogo no disponible", "motor"}};
    dialogs.queueAnswer(c.answer);

    press();

    ASSERT_EQ(dialogs.shown().size(), 1u);  // Ignore: the walk on the unfilled rowset stays silent
    const auto& box = dialogs.shown().front();
    EXPECT_EQ(box.kind, Kind::MessageBox);
    EXPECT_EQ(box.text, QString::fromUtf8("Catálogo no disponible -1"));
    EXPECT_EQ(box.title, "Aviso al Operador");
    EXPECT_EQ(box.style, 18);
    EXPECT_EQ(form.list.items, QStringList(c.list.begin(), c.list.end()));
    EXPECT_EQ(form.list.refreshes, c.refreshes);
    EXPECT_EQ(source.catalogueRequests, c.catalogueRequests);
}

// Retry asks again and lists A after two requests; Ignore does not ask again, leaving an empty
// list that is still redrawn; Abort leaves it empty and never redraws it.
INSTANTIATE_TEST_SUITE_P(Answers, CatalogueQueryFailure,
                         testing::Values(CatalogueFailureCase{"Retry", Retry, {"A"}, 1, 2},
                                         CatalogueFailureCase{"Ignore", Ignore, {}, 1, 1},
                                         CatalogueFailureCase{"Abort", Abort, {}, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The catalogue has only a TABLE_NAME column, so each row's type test raises ItemNotFound through
// the generic error dialog, and Ignore still adds that row's name.
TEST_F(Command2Test, IgnoreOnAFailedTypeTestAddsTheRowsName) {
    // Without a TABLE_TYPE column every type test fails (3265, no provider error).
    ScriptedRows rows{columnsNamed({"TABLE_NAME"}), {{text("X")}, {text("Y")}}, -1, {}};
    scriptedSource().catalogue = rows;
    dialogs.queueAnswer(Ignore);
    // One answer per row, since each row's failed type test asks once.
    dialogs.queueAnswer(Ignore);

    press();

    EXPECT_THAT(form.list.items, ElementsAre("X", "Y"));
    const auto errors = dialogs.shownOf(Kind::ErrorDialog);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].error.number, dbaccess::errc::ItemNotFound);
    EXPECT_EQ(errors[0].error.procedure, "Command2_Click");
    // Every queued answer was used, so exactly one question came from each row.
    EXPECT_EQ(dialogs.unansweredQuestions(), 0);
}

// The cursor fails while fetching the second row after A was already added; Abort ends the walk,
// keeping A and skipping the redraw.
TEST_F(Command2Test, AFailedMoveNextWithProviderErrorsIsAskedAboutAndAbortKeepsThePartialList) {
    ScriptedRows rows = catalogueOf({{text("A"), text("TABLE")}, {text("B"), text("TABLE")}});
    // Index 1 makes the second call to next throw, with the provider error set below.
    rows.failAtRow = 1;
    rows.failure = {{42, "", "se perdió la conexión", "motor"}};
    scriptedSource().catalogue = rows;
    dialogs.queueAnswer(Abort);

    press();

    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown().front().text, QString::fromUtf8("se perdió la conexión 42"));
    EXPECT_THAT(form.list.items, ElementsAre("A"));
    EXPECT_EQ(form.list.refreshes, 0);
}

// A field read of the server source set-up fails once (step "usuarioOri").
struct FieldFailureCase {
    // Used as the suffix of the generated test name.
    const char* name;
    std::int16_t answer;
    // The source link's User expected after the answer.
    QString userAfter;
    // Whether the source session is expected to be open afterwards.
    bool sourceOpen;
    // Expected list size: 2 when the source is listed (CLIENTES, ARTICULOS), 1 when "anterior" is
    // left untouched.
    int listEntries;
};

class FieldReadFailure : public Command2Test, public testing::WithParamInterface<FieldFailureCase> {};

// One read of "usuarioori" throws, which reaches the generic error dialog under the handler's
// procedure name and shows no other dialog.
TEST_P(FieldReadFailure, GoesToTheGenericDialogAndFollowsTheAnswer) {
    const FieldFailureCase& c = GetParam();
    // A preset value shows whether the failed step wrote the property.
    objects.SourceLink().User = "antes";
    form.fields.set("usuarioori", " ana ");
    form.failTextOf("usuarioori");
    dialogs.queueAnswer(c.answer);
    form.list.items = {"anterior"};
    form.list.selected = {false};

    press();

    const auto errors = dialogs.shownOf(Kind::ErrorDialog);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error.procedure, "Command2_Click");
    EXPECT_EQ(errors[0].error.number, dbaccess::errc::ApplicationDefined);
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(objects.SourceLink().User, c.userAfter);  // a failed step leaves its property as it was
    EXPECT_EQ(objects.SourceLink().Connected(), c.sourceOpen);
    EXPECT_EQ(form.list.items.size(), c.listEntries);
}

// Retry reads the field again and stores the trimmed "ana"; Ignore skips the step and keeps
// "antes" but goes on to open and list the source; Abort stops before the source is opened.
INSTANTIATE_TEST_SUITE_P(Answers, FieldReadFailure,
                         testing::Values(FieldFailureCase{"Retry", Retry, "ana", true, 2},
                                         FieldFailureCase{"Ignore", Ignore, "antes", true, 2},
                                         FieldFailureCase{"Abort", Abort, "antes", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The destination cannot be opened. The source holds provider errors of an earlier failure or none;
// either way the box shows the destination's own error.
struct DestFailureCase {
    // Used as the suffix of the generated test name.
    const char* name;
    // Whether the source's error collection holds a leftover error before the press.
    bool staleSourceErrors;
    // The answer queued for the destination's failure box.
    std::int16_t answer;
};

class DestinationOpenFailure : public Command2Test, public testing::WithParamInterface<DestFailureCase> {};

// The destination file cannot be created in a missing folder; the box must show the destination's
// own first provider error, never a leftover one from the source.
TEST_P(DestinationOpenFailure, ShowsTheDestinationsOwnProviderError) {
    const DestFailureCase& c = GetParam();
    // Replacing the source's error collection simulates errors left there by an earlier failure.
    if (c.staleSourceErrors)
        objects.SourceLink().Connection().errors().replace({{999, "", "error viejo del origen", "motor"}});
    form.fields.set("database", missingFolderPath());
    form.list.items = {"anterior"};
    form.list.selected = {true};
    dialogs.queueAnswer(c.answer);

    press();

    ASSERT_EQ(dialogs.shown().size(), 1u);
    const auto& box = dialogs.shown().front();
    ASSERT_EQ(box.kind, Kind::MessageBox);
    dbaccess::Errors& destErrors = objects.DestLink().Connection().errors();
    ASSERT_GT(destErrors.Count(), 0);
    EXPECT_EQ(box.text, QString::fromStdString(destErrors.Item(0).description) + " " +
                            QString::number(destErrors.Item(0).nativeError));
    EXPECT_FALSE(box.text.contains("viejo"));
    EXPECT_EQ(box.style, support::mb::AbortRetryIgnore | support::mb::Critical);
    // The source session stays open even though the destination failed.
    EXPECT_TRUE(objects.SourceLink().Connected());
    EXPECT_FALSE(objects.DestLink().Connected());
    // Abort leaves the old list untouched and never clears it; Ignore goes on to list the source
    // tables with no destination open.
    if (c.answer == Abort) {
        EXPECT_THAT(form.list.items, ElementsAre("anterior"));  // the list is left as it was
        EXPECT_EQ(form.list.clears, 0);
    } else {
        EXPECT_THAT(form.list.items, UnorderedElementsAre("CLIENTES", "ARTICULOS"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DestinationOpenFailure,
                         testing::Values(DestFailureCase{"StaleSourceErrorsAbort", true, Abort},
                                         DestFailureCase{"NoSourceErrorsAbort", false, Abort},
                                         DestFailureCase{"IgnoreListsTheSource", false, Ignore}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty "Base de Datos" gives the same engine text for either frame; the box says which
// connection could not be opened.
TEST_F(Command2Test, AConnectFailureNamesTheConnectionItIsAbout) {
    // Each case empties one database field and names the prefix the box must start with.
    const struct {
        const char* emptied;
        const char* named;
    } cases[] = {
        {"databaseori", "Conexión de origen: "},
        {"database", "Conexión de destino: "},
    };
    // Every case builds fresh dialogs, objects and form, so sessions opened in one case cannot
    // affect the next.
    for (const auto& c : cases) {
        support::ScriptedDialogs seen;
        support::FormObjects fresh{seen};
        FakeConnectForm window;
        window.fields.set("databaseori", sourcePath);
        window.fields.set("database", destPath);
        window.fields.set(c.emptied, "");
        // A single Abort ends the handler after the one box.
        seen.queueAnswer(Abort);
        connecting::Command2_Click(window, fresh);
        const auto boxes = seen.shownOf(Kind::MessageBox);
        ASSERT_EQ(boxes.size(), 1u) << c.emptied;
        // The engine text is the same for both fields, so only this prefix tells the operator
        // which connection failed.
        EXPECT_TRUE(boxes[0].text.startsWith(QString::fromUtf8(c.named))) << boxes[0].text.toStdString();
    }
}

// Dialogs whose first message box cannot be shown.
class BrokenMessageBox : public support::ScriptedDialogs {
protected:
    // The first call throws an ApplicationDefined error instead of showing the box; every later
    // call behaves like the scripted dialogs.
    std::int16_t doMessageBox(const QString& text, int style, const QString& title, const QString& details) override {
        if (!failed_) {
            failed_ = true;
            throw dbaccess::Error(dbaccess::errc::ApplicationDefined, "no se pudo mostrar el aviso", "Dialogs");
        }
        return ScriptedDialogs::doMessageBox(text, style, title, details);
    }

private:
    // Set on the first call so that only one box fails.
    bool failed_ = false;
};

// The destination fails, so the handler tries to show its box; that throw is caught, shown in the
// generic error dialog with the procedure name, and the handler ends there.
TEST_F(Command2Test, AFailureInsideTheHandlerIsShownAndEndsTheProcedure) {
    BrokenMessageBox broken;
    // These objects use the broken dialogs, not the fixture's.
    support::FormObjects brokenObjects{broken};
    form.fields.set("database", missingFolderPath());
    form.list.items = {"anterior"};
    form.list.selected = {false};
    // Queued for the generic error dialog; the list check below shows the handler does not go on
    // after it.
    broken.queueAnswer(Retry);  // the answer to the generic dialog does not bring the procedure back

    connecting::Command2_Click(form, brokenObjects);

    ASSERT_EQ(broken.shown().size(), 1u);
    EXPECT_EQ(broken.shown().front().kind, Kind::ErrorDialog);
    EXPECT_EQ(broken.shown().front().error.description, "no se pudo mostrar el aviso");
    EXPECT_EQ(broken.shown().front().error.procedure, "Command2_Click");
    // The handler ended before touching the list.
    EXPECT_THAT(form.list.items, ElementsAre("anterior"));
}

// Reading the source direction throws; Ignore makes the handler take the Access path with the
// form's default Jet 3.5 choice, and the missing file then raises a second question.
TEST_F(Command2Test, IgnoreOnAFailedDirectionReadTakesTheAccessPath) {
    // Makes every read of the Access option throw.
    form.faults.fail("OptTipo0");
    form.fields.set("baseaccess", dir_.filePath("no-existe.mdb"));
    dialogs.queueAnswer(Ignore);  // the failed direction read
    dialogs.queueAnswer(Abort);   // the Access file that cannot be opened

    press();

    ASSERT_GE(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown().front().kind, Kind::ErrorDialog);
    EXPECT_EQ(dialogs.shown().size(), 2u);  // the close of the never-opened source was silent
    EXPECT_TRUE(objects.SourceLink().AccessMode());
    EXPECT_EQ(objects.SourceLink().Provider, objects.SourceLink().Jet35Provider());
    EXPECT_EQ(objects.SourceLink().Database, dir_.filePath("no-existe.mdb"));
    EXPECT_EQ(form.list.clears, 0);
}

// --- the Access source, on the real Access files ---------------------------------------------

class AccessSourceTest : public Command2Test {
protected:
    // When the Access files are absent the test is skipped rather than failed; otherwise the
    // Access option reads as selected.
    void SetUp() override {
        Command2Test::SetUp();
        if (!QDir(ACCESS_FIXTURES_DIR).exists())
            SKIP_WITHOUT_ACCESS_FIXTURES("Access test files not found in " << ACCESS_FIXTURES_DIR);
        form.accessSource = true;
    }
    // Resolves a file name inside the Access fixtures directory.
    static QString accessFile(const char* name) { return QDir(ACCESS_FIXTURES_DIR).filePath(name); }
};

struct JetCase {
    // Used as the suffix of the generated test name.
    const char* name;
    // The state of the Jet 3.5 option, which chooses the provider.
    bool jet35;
    // The Access file opened as the source.
    const char* file;
    // A table known to be in that file, which must appear in the list.
    const char* aTable;
};

class FirstAccessPress : public AccessSourceTest, public testing::WithParamInterface<JetCase> {};

// The Access path field is trimmed like the others, the chosen Jet provider is used, the
// destination still opens, and system entries starting with "MSys" are kept out of the list.
TEST_P(FirstAccessPress, OpensTheFileWithTheChosenJetProviderSilently) {
    const JetCase& c = GetParam();
    form.jet35 = c.jet35;
    form.fields.set("baseaccess", " " + accessFile(c.file) + " ");

    press();

    EXPECT_THAT(dialogs.shown(), IsEmpty());  // closing the never-opened source passes silently
    const support::DataLink& source = objects.SourceLink();
    EXPECT_EQ(source.Provider, c.jet35 ? source.Jet35Provider() : source.Jet40Provider());
    EXPECT_TRUE(source.AccessMode());
    EXPECT_EQ(source.Database, accessFile(c.file));
    EXPECT_TRUE(objects.DestLink().Connected());
    EXPECT_TRUE(form.list.items.contains(c.aTable));
    for (const QString& entry : form.list.items) EXPECT_FALSE(entry.startsWith("MSys")) << entry.toStdString();
}

// A Jet 3.5 file opened with the Jet 3.5 provider, and a later file opened with Jet 4.0.
INSTANTIATE_TEST_SUITE_P(Jet, FirstAccessPress,
                         testing::Values(JetCase{"Jet35", true, "testV1997.mdb", "Table1"},
                                         JetCase{"Jet40", false, "test2V2003.mdb", "MSP_PROJECTS"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Even with a leftover error in the source's collection, closing a source that was never opened
// shows nothing.
TEST_F(AccessSourceTest, StaleSourceErrorsAreNotShownForTheCloseOfANeverOpenedSource) {
    objects.SourceLink().Connection().errors().replace({{999, "", "error viejo del origen", "motor"}});
    form.fields.set("baseaccess", accessFile("testV1997.mdb"));

    press();

    EXPECT_THAT(dialogs.shown(), IsEmpty());
    EXPECT_TRUE(form.list.items.contains("Table1"));
}

// With the Access source open, switching the option to server does not reopen the source: the same
// Access tables are listed again and the link stays in Access mode.
TEST_F(AccessSourceTest, SwitchingToAServerDirectionWhileTheAccessSourceIsOpenListsItAgain) {
    form.fields.set("baseaccess", accessFile("testV1997.mdb"));
    press();
    const QStringList accessTables = form.list.items;
    ASSERT_TRUE(accessTables.contains("Table1"));

    form.accessSource = false;  // the source fields name the SQLite file with CLIENTES
    press();

    EXPECT_THAT(dialogs.shown(), IsEmpty());
    EXPECT_EQ(form.list.items, accessTables);
    EXPECT_TRUE(objects.SourceLink().AccessMode());
}

// A second Access press with another file and the Jet 4.0 option reopens the source from the
// fields: the provider changes and only the new file's tables are listed.
TEST_F(AccessSourceTest, EveryAccessPressReopensTheFileFromTheFields) {
    form.fields.set("baseaccess", accessFile("testV1997.mdb"));
    press();
    form.jet35 = false;
    form.fields.set("baseaccess", accessFile("test2V2003.mdb"));

    press();

    EXPECT_THAT(dialogs.shown(), IsEmpty());
    EXPECT_EQ(objects.SourceLink().Provider, objects.SourceLink().Jet40Provider());
    EXPECT_TRUE(form.list.items.contains("MSP_PROJECTS"));
    EXPECT_FALSE(form.list.items.contains("Table1"));
}

}  // namespace
}  // namespace connect_tests
