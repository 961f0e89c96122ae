// What every transfer test stands on: real SQLite source and destination files in a temporary
// folder, the window's controls as plain objects, scripted dialogs that answer from a queue and
// record everything shown, and a fault-injecting session in front of the real source so that a
// test can make the source fail where an engine would not fail on demand.
#pragma once

#include "FaultySession.h"
#include "tests/common/SqliteFiles.h"
#include "dbaccess/Engine.h"
#include "support/FormObjects.h"
#include "support/ScriptedDialogs.h"
#include "tests/common/FakeControls.h"
#include "transfer/Command1.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{\"" << l.join(QStringLiteral("\", \"")).toStdString() << "\"}";
}

namespace transfer_tests {

using Shown = support::ScriptedDialogs::Shown;

// Runs statements on a SQLite file, and reads one column of a query back as text ("NULL" for null).
class SqliteFile {
public:
    explicit SqliteFile(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }

    void exec(std::initializer_list<const char*> statements) const { testing_support::runSqlite(path_, statements); }

    // Every row of `sql`, its columns joined with '|'.
    QStringList rows(const char* sql) const {
        sqlite3* db = open();
        sqlite3_stmt* stmt = nullptr;
        QStringList out;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList cols;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* t = sqlite3_column_text(stmt, i);
                cols << (sqlite3_column_type(stmt, i) == SQLITE_NULL
                             ? QStringLiteral("NULL")
                             : QString::fromUtf8(reinterpret_cast<const char*>(t)));
            }
            out << cols.join(QLatin1Char('|'));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return out;
    }

private:
    sqlite3* open() const {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path_.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 2000);
        return db;
    }
    QString path_;
};

class FakeTransferForm : public transfer::TransferForm {
public:
    // A list box that also remembers which entries the walk looked at.
    class WatchedListBox : public testing_support::FakeListBox {
    public:
        bool Selected(std::int16_t i) const override {
            examined.push_back(i);
            return FakeListBox::Selected(i);
        }
        mutable std::vector<int> examined;
    };

    support::ListBoxControl& List1() override { return list; }
    support::TextBoxArray& txtfields() override { return fields; }
    int ChkIgnora() const override { return ignoreDuplicates; }

    WatchedListBox list;
    testing_support::FakeTextBoxes fields;
    int ignoreDuplicates = 0;
};

// The account that "Finalizado" gives as details, read back from its text.
struct Account {
    long read = -1, inserted = -1, updated = -1, duplicates = -1, refused = -1, notCopied = -1;
    long lost = 0;  // rows saved but lost with the destination's connection; the line is there only when some were
    QString text;

    static long number(const QString& details, const QString& label) {
        const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral(": (\\d+)"));
        const auto m = re.match(details);
        return m.hasMatch() ? m.captured(1).toLong() : -1;
    }
    static Account from(const QString& details) {
        Account a;
        a.text = details;
        a.read = number(details, QStringLiteral("Filas leídas"));
        a.inserted = number(details, QStringLiteral("Insertadas"));
        a.updated = number(details, QStringLiteral("Actualizadas"));
        a.duplicates = number(details, QStringLiteral("Omitidas por clave duplicada"));
        a.refused = number(details, QStringLiteral("Rechazadas por el destino"));
        a.notCopied = number(details, QStringLiteral("No copiadas tras un error"));
        a.lost = std::max(0L, number(details, QStringLiteral("No guardadas, se perdió la conexión con el destino")));
        return a;
    }
    long sumOfFates() const { return inserted + updated + duplicates + refused + notCopied + lost; }
};

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        source = std::make_unique<SqliteFile>(dir.filePath(QStringLiteral("origen.db")));
        dest = std::make_unique<SqliteFile>(dir.filePath(QStringLiteral("destino.db")));
    }

    static dbaccess::ConnectSettings sqliteSpec(const QString& path) {
        dbaccess::ConnectSettings settings;
        settings.provider = std::string(dbaccess::kSqlProvider);
        settings.database = path.toStdString();
        return settings;
    }

    // Opens both sessions, each behind a FaultySession, and fills List1 with `tables`.
    void connect(const QStringList& tables) {
        auto faulty = std::make_unique<FaultySession>(dbaccess::openSession(sqliteSpec(source->path())));
        sourceSession = faulty.get();
        objects.SourceLink().Connection().OpenWith(std::move(faulty));
        auto faultyDest = std::make_unique<FaultySession>(dbaccess::openSession(sqliteSpec(dest->path())));
        destSession = faultyDest.get();
        objects.DestLink().Connection().OpenWith(std::move(faultyDest));
        for (const QString& t : tables) form.list.AddItem(t);
    }

    void select(std::initializer_list<int> indexes) {
        for (int i : indexes) form.list.select(i);
    }

    // Runs "Importar" and commits what the destination holds, so the file can be read back.
    void importar() {
        transfer::Command1_Click(form, objects, copyMode, reading);
        dbaccess::commitAllOpenSessions();
    }

    std::vector<Shown> shownOf(Shown::Kind kind) const { return dialogs.shownOf(kind); }
    std::vector<Shown> messages() const { return shownOf(Shown::Kind::MessageBox); }
    std::vector<Shown> errorDialogs() const { return shownOf(Shown::Kind::ErrorDialog); }
    QStringList progressLine1() const {
        QStringList out;
        for (const Shown& s : shownOf(Shown::Kind::ProgressUpdate)) out << s.line1;
        return out;
    }
    std::vector<Account> accounts() const {
        std::vector<Account> out;
        for (const Shown& s : messages())
            if (s.text == QStringLiteral("Finalizado")) out.push_back(Account::from(s.details));
        return out;
    }
    // The one table's account; also checks that every row read is in exactly one count.
    Account onlyAccount() const {
        const auto all = accounts();
        EXPECT_EQ(all.size(), 1u);
        if (all.empty()) return {};
        EXPECT_EQ(all[0].sumOfFates(), all[0].read) << all[0].text.toStdString();
        return all[0];
    }

    QTemporaryDir dir;
    std::unique_ptr<SqliteFile> source, dest;
    support::ScriptedDialogs dialogs;
    support::FormObjects objects{dialogs};
    FakeTransferForm form;
    FaultySession* sourceSession = nullptr;
    FaultySession* destSession = nullptr;
    // Tests of what the row copy shows row by row (a progress line per row, cancel after a field)
    // run it alone; everything else runs as the program does, batched.
    transfer::CopyMode copyMode = transfer::CopyMode::Batched;
    transfer::SourceReading reading = transfer::SourceReading::AsMeasured;
};

}  // namespace transfer_tests
