#include "support/QtProgressDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

namespace support {

namespace {
constexpr int kLineWidth = 380;

QString clock(long long seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
}  // namespace

qint64 QtProgressDialog::steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QtProgressDialog::QtProgressDialog(QWidget* mainWindow, Clock clock) : QDialog(mainWindow), clock_(std::move(clock)) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(mainWindow ? Qt::WindowModal : Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    for (QLabel*& line : lines_) {
        line = new QLabel(this);
        line->setTextFormat(Qt::PlainText);
        line->setFixedWidth(kLineWidth);
        layout->addWidget(line);
    }
    bar_ = new QProgressBar(this);
    rate_ = new QLabel(this);
    rate_->setTextFormat(Qt::PlainText);
    layout->addWidget(bar_);
    layout->addWidget(rate_);

    // Qt's own Cancel button, so its word is the one Qt's translation gives every Cancel.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->setCenterButtons(true);
    cancelButton_ = buttons->button(QDialogButtonBox::Cancel);
    cancelButton_->setAutoDefault(false);
    cancelText_ = cancelButton_->text();
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(cancelButton_, &QPushButton::clicked, this, &QtProgressDialog::requestCancel);
}

void QtProgressDialog::start(const QString& caption) {
    cancel_ = false;
    done_ = 0;
    countsCalls_ = true;
    total_ = 0;
    for (int i = 0; i < 3; ++i) {
        pending_[i].clear();
        lines_[i]->clear();
    }
    bar_->setRange(0, 0);  // no total yet: a moving bar
    bar_->setValue(0);
    rate_->clear();
    cancelButton_->setEnabled(true);
    cancelButton_->setText(cancelText_);
    setWindowTitle(caption);
    show();
    raise();
    startedAt_ = clock_();
    repaintedAt_.reset();
    QCoreApplication::processEvents();
}

void QtProgressDialog::setTotal(long long rows) {
    total_ = std::max(0LL, rows);
    // QProgressBar counts in int; scale a huge total down rather than overflow. No total (0) keeps
    // the bar moving.
    bar_->setRange(0, static_cast<int>(std::min<long long>(total_, 1'000'000'000)));
    bar_->setValue(0);
}

bool QtProgressDialog::update(const QString& line1, const QString& line2, const QString& line3) {
    if (countsCalls_) ++done_;
    pending_[0] = line1;
    pending_[1] = line2;
    pending_[2] = line3;
    if (!repaintedAt_ || clock_() - *repaintedAt_ >= kRepaintIntervalMs) {
        repaintNow();
        QCoreApplication::processEvents();
        repaintedAt_ = clock_();
    }
    return cancel_;
}

void QtProgressDialog::repaintNow() {
    for (int i = 0; i < 3; ++i) lines_[i]->setText(pending_[i]);
    const qint64 elapsed = clock_() - startedAt_;
    const double seconds = elapsed / 1000.0;
    const double rate = elapsed >= kRateSettleMs ? done_ / seconds : 0;
    if (total_ <= 0) {
        if (rate > 0)
            rate_->setText(tr("%1 filas, %2 filas por segundo").arg(done_).arg(static_cast<long long>(rate + 0.5)));
        return;
    }
    const long long shownDone = std::min(done_, total_);
    bar_->setValue(static_cast<int>(shownDone * bar_->maximum() / total_));
    if (rate <= 0) return;
    const auto remaining = static_cast<long long>((total_ - shownDone) / rate + 0.5);
    rate_->setText(tr("%1 de %2 filas, %3 filas por segundo, faltan %4")
                       .arg(shownDone)
                       .arg(total_)
                       .arg(static_cast<long long>(rate + 0.5))
                       .arg(clock(remaining)));
}

void QtProgressDialog::setDone(long long rows) {
    countsCalls_ = false;
    done_ = std::max(0LL, rows);
}

void QtProgressDialog::finish() { hide(); }

void QtProgressDialog::requestCancel() {
    cancel_ = true;
    cancelButton_->setEnabled(false);
    cancelButton_->setText(tr("Cancelando..."));
}

void QtProgressDialog::reject() { requestCancel(); }

QString QtProgressDialog::shownLine(int line) const { return lines_[line]->text(); }
QString QtProgressDialog::shownRate() const { return rate_->text(); }
bool QtProgressDialog::barVisible() const { return !bar_->isHidden(); }
bool QtProgressDialog::barBusy() const { return bar_->maximum() == 0; }

}  // namespace support
