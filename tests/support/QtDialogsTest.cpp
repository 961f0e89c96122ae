// The real windows of the dialog layer, driven the way an operator drives them: buttons clicked,
// Escape pressed, the window closed, the main window clicked while it should take no input.
#include "support/QtDialogs.h"

#include "dbaccess/Error.h"
#include "support/QtProgressDialog.h"
#include "tests/common/WhenModalShows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QDeadlineTimer>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>

#include <functional>

namespace {

namespace mb = support::mb;
using support::QtDialogs;

using testing_support::whenModalShows;

QAbstractButton* buttonOf(QWidget* modal, QMessageBox::StandardButton which) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    return box ? box->button(which) : nullptr;
}

// A main window with one button that counts its clicks.
struct MainWindow {
    MainWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.resize(200, 100);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void clickThroughWindowSystem() {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    }
    QWidget window;
    QPushButton* button = new QPushButton("Importar");
    int clicks = 0;
};

TEST(QtDialogsErrorDialog, ShowsTheFailureAndEveryWayOutIsAChoice) {
    const struct {
        const char* how;
        std::function<void(QWidget*)> act;
        std::int16_t expected;
    } cases[] = {
        {"Retry", [](QWidget* m) { buttonOf(m, QMessageBox::Retry)->click(); }, mb::Retry},
        {"Ignore", [](QWidget* m) { buttonOf(m, QMessageBox::Ignore)->click(); }, mb::Ignore},
        {"Abort", [](QWidget* m) { buttonOf(m, QMessageBox::Abort)->click(); }, mb::Abort},
        {"Escape", [](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); }, mb::Abort},
        {"close", [](QWidget* m) { m->close(); }, mb::Abort},
    };
    MainWindow main;
    QtDialogs dialogs(&main.window);
    for (const auto& c : cases) {
        QString text;
        whenModalShows([&](QWidget* modal) {
            text = qobject_cast<QMessageBox*>(modal)->text();
            c.act(modal);
        });
        const std::int16_t answer = dialogs.errorDialog(
            {3704, "El objeto está cerrado.", "Recordset", "Command1.click"});
        EXPECT_EQ(answer, c.expected) << c.how;
        for (const char* part : {"3704", "El objeto está cerrado.", "Recordset", "Command1.click"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << c.how << ": " << text.toStdString();
    }
}

TEST(QtDialogsMessageBox, InformsWithDetailsAndAsksWithAbortRetryIgnore) {
    QtDialogs dialogs;
    QString details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        details = box->detailedText();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(dialogs.messageBox("No se pudo conectar", mb::OkOnly | mb::Critical, "Exportacion", "SQLSTATE 08001"),
              mb::Ok);
    EXPECT_EQ(details, "SQLSTATE 08001");
    EXPECT_EQ(icon, QMessageBox::Critical);

    whenModalShows([](QWidget* modal) { buttonOf(modal, QMessageBox::Ignore)->click(); });
    EXPECT_EQ(dialogs.messageBox("¿Seguir?", mb::AbortRetryIgnore, "Exportacion"), mb::Ignore);
}

// The progress window reads a clock the test moves by hand: a repaint is "too soon" and a rate
// "settled" when the test says so, however busy the machine is. The times are the window's
// promise, written here as numbers: it repaints at most every 50 ms, and shows a rate from half a
// second after the start.
class QtDialogsProgress : public testing::Test {
protected:
    QtDialogsProgress() {
        dialogs.setProgressClock([this] { return now; });
    }
    void pass(qint64 milliseconds) { now += milliseconds; }
    support::QtProgressDialog& window() { return *dialogs.progressWindow(); }
    qint64 now = 0;
    MainWindow main;
    QtDialogs dialogs{&main.window};
};

TEST_F(QtDialogsProgress, RepaintsAtMostEveryIntervalButAnswersEveryCall) {
    dialogs.progressStart("MA_CUENTAS");
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().windowTitle(), "MA_CUENTAS");
    EXPECT_FALSE(dialogs.progressUpdate("MA_CUENTAS - 0", "CODIGO", "1"));
    EXPECT_EQ(window().shownLine(0), "MA_CUENTAS - 0");  // the first line shows at once
    EXPECT_FALSE(dialogs.progressUpdate("MA_CUENTAS - 1", "CODIGO", "2"));
    pass(49);
    EXPECT_FALSE(dialogs.progressUpdate("MA_CUENTAS - 1b", "CODIGO", "2"));
    EXPECT_EQ(window().shownLine(0), "MA_CUENTAS - 0");  // too soon for another repaint
    pass(1);
    EXPECT_FALSE(dialogs.progressUpdate("MA_CUENTAS - 2", "CODIGO", "3"));
    EXPECT_EQ(window().shownLine(0), "MA_CUENTAS - 2");
    EXPECT_EQ(window().shownLine(2), "3");
    dialogs.progressFinish();
    EXPECT_FALSE(window().isVisible());
}

TEST_F(QtDialogsProgress, MainWindowTakesNoInputWhileItShows) {
    dialogs.progressStart("T");
    main.clickThroughWindowSystem();
    dialogs.progressUpdate("a", "b", "c");
    EXPECT_EQ(main.clicks, 0);
    dialogs.progressFinish();
    main.clickThroughWindowSystem();
    QApplication::processEvents();
    EXPECT_EQ(main.clicks, 1);
}

// Cancel is seen at the next call after the click, and stays asked for until the next start.
TEST_F(QtDialogsProgress, CancelHoldsUntilTheNextStart) {
    const struct {
        const char* how;
        std::function<void(QWidget*)> ask;
    } ways[] = {
        {"Cancel button", [](QWidget* w) { w->findChild<QPushButton*>()->click(); }},
        {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"close button", [](QWidget* w) { w->close(); }},
    };
    for (const auto& way : ways) {
        dialogs.progressStart("T");
        EXPECT_FALSE(dialogs.progressUpdate("1", "", "")) << way.how;
        way.ask(&window());
        EXPECT_TRUE(window().isVisible()) << way.how;  // only the procedure closes it
        EXPECT_TRUE(dialogs.progressUpdate("2", "", "")) << way.how;
        EXPECT_TRUE(dialogs.progressUpdate("3", "", "")) << way.how;
        dialogs.progressFinish();
        dialogs.progressStart("T2");
        EXPECT_FALSE(dialogs.progressUpdate("1", "", "")) << way.how;
        dialogs.progressFinish();
    }
}

TEST_F(QtDialogsProgress, TotalTurnsOnTheBarWithRateAndRemainingTime) {
    dialogs.progressStart("T");
    EXPECT_TRUE(window().barBusy());  // no total yet: the bar only moves
    dialogs.progressTotal(100);
    EXPECT_TRUE(window().barVisible());
    EXPECT_FALSE(window().barBusy());
    for (int i = 0; i < 10; ++i) dialogs.progressUpdate("x", "", "");
    pass(499);
    dialogs.progressUpdate("x", "", "");  // repainted, a moment before the rate has settled
    EXPECT_EQ(window().shownLine(0), "x");
    EXPECT_EQ(window().shownRate(), "") << "no rate before it has settled";
    pass(50);
    dialogs.progressUpdate("x", "", "");
    EXPECT_TRUE(window().shownRate().startsWith("12 de 100 filas")) << window().shownRate().toStdString();
    EXPECT_TRUE(window().shownRate().contains("faltan 00:")) << window().shownRate().toStdString();
    dialogs.progressFinish();
    dialogs.progressStart("T2");  // a new table starts without a total
    EXPECT_TRUE(window().barBusy());
    dialogs.progressFinish();
}

// A caller that writes rows in batches updates once per batch and says how many rows are done:
// the bar and the rate count those rows, not the lines; the next table counts lines again.
TEST_F(QtDialogsProgress, RowsDoneCountInsteadOfLinesWhenTheCallerSaysSo) {
    dialogs.progressStart("T");
    dialogs.progressTotal(1000);
    dialogs.progressDone(1);
    dialogs.progressUpdate("T - 0", "", "");
    pass(500);
    dialogs.progressDone(640);
    dialogs.progressUpdate("T - 639", "", "");
    EXPECT_TRUE(window().shownRate().startsWith("640 de 1000 filas")) << window().shownRate().toStdString();
    dialogs.progressFinish();
    dialogs.progressStart("T2");
    dialogs.progressTotal(100);
    for (int i = 0; i < 3; ++i) dialogs.progressUpdate("x", "", "");
    pass(500);
    dialogs.progressUpdate("x", "", "");
    EXPECT_TRUE(window().shownRate().startsWith("4 de 100 filas")) << window().shownRate().toStdString();
    dialogs.progressFinish();
}

TEST_F(QtDialogsProgress, WithoutATotalTheBarMovesBesideTheRowsPerSecond) {
    dialogs.progressStart("T");
    ASSERT_TRUE(window().barVisible());
    for (int i = 0; i < 7; ++i) dialogs.progressUpdate("x", "", "");
    pass(500);
    dialogs.progressUpdate("x", "", "");
    EXPECT_TRUE(window().barBusy());
    EXPECT_TRUE(window().shownRate().startsWith("8 filas, ")) << window().shownRate().toStdString();
    EXPECT_TRUE(window().shownRate().endsWith(" filas por segundo")) << window().shownRate().toStdString();
    dialogs.progressTotal(0);  // a total of nothing known is no total
    EXPECT_TRUE(window().barBusy());
    dialogs.progressFinish();
}

TEST(QtDialogsRunBlocking, WorksOnAnotherThreadWhileWindowsPaintAndInputIsHeld) {
    MainWindow main;
    QtDialogs dialogs(&main.window);
    std::atomic<int> timerTicks{0};
    std::atomic<bool> clicked{false};
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++timerTicks; });
    ticker.start(10);
    QTimer::singleShot(50, [&] {
        main.clickThroughWindowSystem();
        QTest::mouseClick(main.button, Qt::LeftButton);
        clicked = true;
    });

    // The work lasts until the UI thread has handled the ticks and the click meanwhile; the
    // deadline only keeps a fault from hanging the run.
    QThread* workThread = nullptr;
    dialogs.runBlocking([&] {
        workThread = QThread::currentThread();
        const QDeadlineTimer deadline(60000);
        while ((timerTicks < 5 || !clicked) && !deadline.hasExpired()) QThread::msleep(10);
    });
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_GE(timerTicks, 5);  // the UI thread kept handling events meanwhile
    EXPECT_TRUE(clicked);
    EXPECT_EQ(main.clicks, 0);

    main.clickThroughWindowSystem();
    QApplication::processEvents();
    EXPECT_EQ(main.clicks, 1);  // input flows again afterwards
}

TEST(QtDialogsRunBlocking, TheWorksFailureReachesTheCaller) {
    QtDialogs dialogs;
    try {
        dialogs.runBlocking([] { throw dbaccess::Error(3709, "La conexión no se pudo abrir", "Connection"); });
        FAIL() << "no error";
    } catch (const dbaccess::Error& e) {
        EXPECT_EQ(e.number(), 3709);
        EXPECT_EQ(e.description(), "La conexión no se pudo abrir");
    }
    int result = 0;
    dialogs.runBlocking([&] { result = 7; });
    EXPECT_EQ(result, 7);
}

}  // namespace
