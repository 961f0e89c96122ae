#include "tests/e2e/XDriver.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>

namespace e2e {

namespace {
constexpr int kToolTimeoutMs = 10000;

QString commandLine(const QString& program, const QStringList& arguments) {
    return program + ' ' + arguments.join(' ');
}
}  // namespace

QString XDriver::missingTools() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return "DISPLAY is not set: run the test under xvfb-run";
    for (const char* tool : {"xdotool", "xprop"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString("%1 is not installed (scripts/install-deps.sh installs it)").arg(tool);
    return {};
}

QString XDriver::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(kToolTimeoutMs))
        throw std::runtime_error("cannot start: " + commandLine(program, arguments).toStdString());
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        throw std::runtime_error("timed out: " + commandLine(program, arguments).toStdString());
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // xdotool search exits 1 when nothing matches; that is an empty answer, not a failure.
    const bool emptySearch = arguments.value(0) == "search" && process.exitCode() == 1;
    if (process.exitStatus() != QProcess::NormalExit || (process.exitCode() != 0 && !emptySearch))
        throw std::runtime_error("failed: " + commandLine(program, arguments).toStdString() + ": " +
                                 QString::fromUtf8(process.readAllStandardError()).trimmed().toStdString());
    return out;
}

std::vector<WindowId> XDriver::visibleWindows() const {
    const QString out = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(processId_)});
    std::vector<WindowId> windows;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) windows.push_back(line.trimmed().toULongLong());
    return windows;
}

std::optional<QString> XDriver::title(WindowId window) const {
    // Qt leaves WM_NAME empty for a window without a title of its own and puts the application's
    // name in _NET_WM_NAME, which is what the operator sees; read that one first.
    QString out;
    try {
        out = run("xprop", {"-id", QString::number(window), "-notype", "_NET_WM_NAME", "WM_NAME"});
    } catch (const std::runtime_error&) {
        // A window listed a moment ago may have closed since (a progress window, a message box).
        const auto open = visibleWindows();
        if (std::find(open.begin(), open.end(), window) == open.end()) return std::nullopt;
        throw;
    }
    static const QRegularExpression quoted(R"re(^(_NET_WM_NAME|WM_NAME) = "(.*)"$)re",
                                           QRegularExpression::MultilineOption);
    auto it = quoted.globalMatch(out);
    QString fallback;
    while (it.hasNext()) {
        const auto match = it.next();
        if (match.captured(1) == "_NET_WM_NAME") return match.captured(2);
        fallback = match.captured(2);
    }
    return fallback;
}

void XDriver::focus(WindowId window) const { run("xdotool", {"windowfocus", QString::number(window)}); }

void XDriver::click(WindowId window, QPoint point) const {
    run("xdotool", {"mousemove", "--sync", "--window", QString::number(window), QString::number(point.x()),
                    QString::number(point.y()), "click", "1"});
}

void XDriver::type(const QString& text) const { run("xdotool", {"type", "--delay", "4", "--", text}); }

void XDriver::keys(const QStringList& keyNames) const {
    run("xdotool", QStringList{"key", "--delay", "40"} + keyNames);
}

}  // namespace e2e
