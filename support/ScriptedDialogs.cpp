#include "support/ScriptedDialogs.h"

namespace support {

namespace {
ScriptedDialogs::Shown record(ScriptedDialogs::Shown::Kind kind, const QString& text = {}) {
    ScriptedDialogs::Shown s;
    s.kind = kind;
    s.text = text;
    return s;
}

// Only the Abort/Retry/Ignore style asks the operator something; an OK box just informs.
bool asksQuestion(int style) { return (style & 0x0F) == mb::AbortRetryIgnore; }
}  // namespace

std::vector<ScriptedDialogs::Shown> ScriptedDialogs::shownOf(Shown::Kind kind) const {
    std::vector<Shown> out;
    for (const Shown& s : shown_)
        if (s.kind == kind) out.push_back(s);
    return out;
}

std::int16_t ScriptedDialogs::nextAnswer(bool isQuestion) {
    if (!isQuestion) return mb::Ok;
    if (answers_.empty()) {
        ++unanswered_;
        return mb::Abort;
    }
    const std::int16_t answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::int16_t ScriptedDialogs::doMessageBox(const QString& text, int style, const QString& title,
                                           const QString& details) {
    Shown s = record(Shown::Kind::MessageBox, text);
    s.title = title;
    s.details = details;
    s.style = style;
    s.answer = nextAnswer(asksQuestion(style));
    shown_.push_back(s);
    return s.answer;
}

std::int16_t ScriptedDialogs::doErrorDialog(const ErrorReport& report) {
    Shown s = record(Shown::Kind::ErrorDialog, report.description);
    s.error = report;
    s.answer = nextAnswer(true);
    shown_.push_back(s);
    return s.answer;
}

void ScriptedDialogs::doProgressStart(const QString& caption) {
    progressOpen_ = true;
    shown_.push_back(record(Shown::Kind::ProgressStart, caption));
}

bool ScriptedDialogs::doProgressUpdate(const QString& line1, const QString& line2, const QString& line3) {
    ++updates_;
    Shown s = record(Shown::Kind::ProgressUpdate);
    s.line1 = line1;
    s.line2 = line2;
    s.line3 = line3;
    shown_.push_back(s);
    return cancelFrom_ > 0 && updates_ >= cancelFrom_;
}

void ScriptedDialogs::doProgressFinish() {
    progressOpen_ = false;
    shown_.push_back(record(Shown::Kind::ProgressFinish));
}

void ScriptedDialogs::doCloseLeftOpen() {
    if (!progressOpen_) return;
    progressOpen_ = false;
    shown_.push_back(record(Shown::Kind::LeftOpenClosed));
}

}  // namespace support
