#include "app/Startup.h"

#include "dbaccess/Error.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using support::ScriptedDialogs;
using Kind = ScriptedDialogs::Shown::Kind;

TEST(Startup, LoadFailureShowsNumberAndDescriptionAndEndsTheProgram) {
    ScriptedDialogs dialogs;
    const bool go = app::runOrReport(
        [] { throw dbaccess::Error(429, "No se puede crear el objeto Toolkit", "Form_Load"); }, dialogs);
    EXPECT_FALSE(go);
    const auto shown = dialogs.shownOf(Kind::MessageBox);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.contains("429")) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains("No se puede crear el objeto Toolkit")) << shown[0].text.toStdString();
    EXPECT_EQ(shown[0].style & support::mb::AbortRetryIgnore, 0);  // informs, asks nothing
}

// A failure with a number is worded as the runtime words an unhandled error, with its number; one
// without (not the layer's own) shows its text and no made-up number.
TEST(Startup, AFailureMessageGivesTheNumberOnlyWhenThereIsOne) {
    const struct {
        const char* how;
        std::function<void()> procedure;
        QString says;
        QString never;
    } cases[] = {
        {"numbered", [] { throw dbaccess::Error(3704, "cerrado", "Recordset"); }, "'3704'", "inesperado"},
        {"unnumbered", [] { throw std::runtime_error("sin memoria"); }, "inesperado", "'0'"},
    };
    for (const auto& c : cases) {
        ScriptedDialogs dialogs;
        EXPECT_FALSE(app::runOrReport(c.procedure, dialogs)) << c.how;
        const auto shown = dialogs.shownOf(Kind::MessageBox);
        ASSERT_EQ(shown.size(), 1u) << c.how;
        EXPECT_TRUE(shown[0].text.contains(c.says)) << shown[0].text.toStdString();
        EXPECT_FALSE(shown[0].text.contains(c.never)) << shown[0].text.toStdString();
    }
}

TEST(Startup, SuccessfulLoadShowsNothing) {
    ScriptedDialogs dialogs;
    int ran = 0;
    EXPECT_TRUE(app::runOrReport([&] { ++ran; }, dialogs));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(dialogs.shown().empty());
}

// However a procedure ends, a progress window it left open is closed once it has returned, and
// before any message about its failure; one it finished itself is left alone.
TEST(Startup, AProgressWindowLeftOpenIsClosedOnceTheProcedureReturns) {
    const struct {
        const char* how;
        std::function<void(ScriptedDialogs&)> procedure;
        bool leftOpen;
        bool failed;
    } cases[] = {
        {"finished by the run",
         [](ScriptedDialogs& d) {
             d.progressStart("T");
             d.progressFinish();
         },
         false, false},
        {"aborted in the error dialog", [](ScriptedDialogs& d) { d.progressStart("T"); }, true, false},
        {"the error dialog failed",
         [](ScriptedDialogs& d) {
             d.progressStart("T");
             throw dbaccess::Error(5, "El cuadro de error no pudo mostrarse", "Toolkit");
         },
         true, true},
        {"an unexpected failure",
         [](ScriptedDialogs& d) {
             d.progressStart("T");
             throw std::runtime_error("sin memoria");
         },
         true, true},
        {"no progress window", [](ScriptedDialogs&) {}, false, false},
    };
    for (const auto& c : cases) {
        ScriptedDialogs dialogs;
        const bool ok = app::runOrReport([&] { c.procedure(dialogs); }, dialogs);
        EXPECT_EQ(ok, !c.failed) << c.how;
        EXPECT_FALSE(dialogs.progressOpen()) << c.how;
        std::vector<Kind> after;
        bool started = false;
        for (const auto& s : dialogs.shown()) {
            if (started) after.push_back(s.kind);
            if (s.kind == Kind::ProgressStart) started = true;
        }
        std::vector<Kind> expected;
        if (started && !c.leftOpen) expected.push_back(Kind::ProgressFinish);
        if (c.leftOpen) expected.push_back(Kind::LeftOpenClosed);
        if (c.failed) expected.push_back(Kind::MessageBox);
        EXPECT_EQ(after, expected) << c.how;
    }
}

}  // namespace
