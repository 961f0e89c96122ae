// Qt's own words in Spanish: once start-up has installed Qt's catalogue, the buttons of the error
// dialog and of a message with details read "Interrumpir", "Reintentar", "Ignorar", "Aceptar",
// "Cancelar" (words the program takes from Qt, never spells itself), Escape still answers Abort, and a catalogue that cannot be found changes nothing but
// the language of those words.
#include "app/QtSpanish.h"

#include "support/QtDialogs.h"
#include "support/QtProgressDialog.h"
#include "tests/common/WhenModalShows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

namespace mb = support::mb;
using testing_support::whenModalShows;

// The texts of a box's buttons, standard ones keyed by their role, the details button by its text.
struct BoxTexts {
    QString abort, retry, ignore, ok, details, cancel;
};

// Shows the error dialog and then a message with details, the operator pressing Escape in each,
// and a progress window.
BoxTexts showBoxes(support::QtDialogs& dialogs, std::int16_t* errorAnswer) {
    BoxTexts texts;
    whenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        texts.abort = box->button(QMessageBox::Abort)->text();
        texts.retry = box->button(QMessageBox::Retry)->text();
        texts.ignore = box->button(QMessageBox::Ignore)->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    *errorAnswer = dialogs.errorDialog({3704, "cerrado", "Recordset", "Command1.click"});
    whenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        texts.ok = box->button(QMessageBox::Ok)->text();
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::ActionRole) texts.details = b->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    dialogs.messageBox("Finalizado", mb::OkOnly, "Exportacion de Datos a SQL Server", "Filas leídas: 1");
    support::QtDialogs progressOnly;  // its progress window is made now, with today's words
    progressOnly.progressStart("CLIENTES");
    texts.cancel = progressOnly.progressWindow()->findChild<QPushButton*>()->text();
    progressOnly.progressFinish();
    return texts;
}

TEST(QtSpanish, StandardButtonsReadInSpanishAndAMissingCatalogueChangesNothingElse) {
    support::QtDialogs dialogs;
    std::int16_t answer = 0;
    const BoxTexts english = showBoxes(dialogs, &answer);
    ASSERT_EQ(answer, mb::Abort);

    QTemporaryDir empty;
    const struct {
        const char* name;
        QString folder;
        bool found;
    } cases[] = {
        {"Qt's translations folder", QString(), true},
        {"a folder without the catalogue", empty.path(), false},
    };
    for (const auto& c : cases) {
        QTranslator* installed = app::installQtSpanish(*qApp, c.folder);
        EXPECT_EQ(installed != nullptr, c.found) << c.name;
        const BoxTexts shown = showBoxes(dialogs, &answer);
        EXPECT_EQ(answer, mb::Abort) << c.name << ": Escape answers Abort";
        // The words an operator reads, as Qt's Spanish catalogue has them; English without it.
        const struct {
            QString BoxTexts::*text;
            const char* spanish;
        } words[] = {
            {&BoxTexts::abort, "Interrumpir"},
            {&BoxTexts::retry, "Reintentar"},
            {&BoxTexts::ignore, "Ignorar"},
            {&BoxTexts::ok, "Aceptar"},
            {&BoxTexts::details, "Mostrar los detalles..."},
            {&BoxTexts::cancel, "Cancelar"},
        };
        for (const auto& w : words) {
            const QString& before = english.*w.text;
            EXPECT_EQ(shown.*w.text, c.found ? QString::fromUtf8(w.spanish) : before) << c.name;
        }
        if (installed) {
            QCoreApplication::removeTranslator(installed);
            delete installed;
        }
    }
}

}  // namespace
