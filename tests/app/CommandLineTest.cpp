// The program ignores its command line: options Qt itself would act on change nothing either.
// Starts the real executable; QT_QPA_PLATFORM=offscreen from the environment must still apply.
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// True once the process has loaded the offscreen platform plugin: it got past the platform's
// start-up, where "-platform nowhere" would have ended it.
bool onOffscreenPlatform(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqoffscreen");
}

// The processor time the process has used so far, in clock ticks.
long cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

// Starts the program, waits until it runs on the offscreen platform and then sits idle (or ends),
// and reports whether it was still running then (a program that acted on "-platform
// nowhere" would have aborted), with what it printed. The deadline only keeps a fault from
// hanging the run.
struct Outcome {
    bool stillRunning;
    QString output;
};

Outcome startWith(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(EXPORTADOR_PATH, arguments);
    EXPECT_TRUE(program.waitForStarted(10000));
    const QDeadlineTimer deadline(60000);
    bool ended = false;
    while (!(ended = program.waitForFinished(50)) && !onOffscreenPlatform(program.processId()) &&
           !deadline.hasExpired()) {
    }
    // Then until it is idle in its event loop: no processor time used for a while.
    for (long before = -1, now = cpuTicks(program.processId()); !ended && now != before && !deadline.hasExpired();
         before = now, now = cpuTicks(program.processId()))
        ended = program.waitForFinished(300);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    return {!ended, QString::fromLocal8Bit(program.readAll())};
}

TEST(CommandLine, ArgumentsChangeNothing) {
    const Outcome plain = startWith({});
    EXPECT_TRUE(plain.stillRunning) << plain.output.toStdString();
    const QStringList cases[] = {
        {"-platform", "nowhere"},
        {"-style", "nowhere", "-reverse", "--help", "-version"},
        {"C:\\datos\\origen.mdb", "/s", "extra"},
    };
    for (const QStringList& args : cases) {
        const Outcome withArgs = startWith(args);
        EXPECT_TRUE(withArgs.stillRunning) << args.join(' ').toStdString() << "\n" << withArgs.output.toStdString();
        EXPECT_EQ(withArgs.output, plain.output) << args.join(' ').toStdString();
    }
}

}  // namespace
