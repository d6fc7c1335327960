// The window of a long save or load.
#include "app/workbench/files/file_progress_dlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace frame {

namespace {
// QProgressBar counts in int, so 64-bit byte counts are scaled to thousandths of the total.
constexpr int kBarSteps = 1000;
} // namespace

// The counter and both flags are held by reference, so they must outlive the window.
FileProgressDlg::FileProgressDlg(QWidget* parent, Work work, const QString& fileName,
                                 const std::atomic<std::uint64_t>& bytes, std::uint64_t total,
                                 std::atomic<bool>& cancel, const std::atomic<bool>& done)
    : QDialog(parent), work_(work), bytes_(bytes), total_(total), cancelFlag_(cancel), done_(done) {
    const bool saving = work == Work::Saving;
    setObjectName(saving ? kSavingName : kLoadingName);
    setWindowTitle(saving ? tr("Saving Session") : tr("Loading Session"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    file_ = new QLabel(saving ? tr("Saving %1 ...").arg(fileName) : tr("Loading %1 ...").arg(fileName), this);
    file_->setObjectName("ProgressFile");
    layout->addWidget(file_);
    // A document being written has no size yet: the bar then shows activity, the label the amount.
    bar_ = new QProgressBar(this);
    bar_->setObjectName("ProgressBar");
    bar_->setRange(0, total_ > 0 ? kBarSteps : 0);
    bar_->setMinimumWidth(320);
    layout->addWidget(bar_);
    amount_ = new QLabel(this);
    amount_->setObjectName("ProgressAmount");
    layout->addWidget(amount_);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName("2");
    // In a QDialog a button is auto-default unless told otherwise, and Enter could then cancel the
    // work.
    cancel_->setAutoDefault(false);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    connect(cancel_, &QPushButton::clicked, this, &FileProgressDlg::Cancel);
    Update();
    timer_ = startTimer(100);
}

// Only asks the work to stop: the window closes later, on a timer tick that finds done_ set.
void FileProgressDlg::Cancel() {
    cancelFlag_ = true;
    cancel_->setEnabled(false);
    cancel_->setText(tr("Cancelling..."));
}

// Escape and the close box cancel too; the window stays until the work has let go of the file.
void FileProgressDlg::reject() {
    if (!cancelFlag_) Cancel();
    if (done_) QDialog::reject();
}

void FileProgressDlg::timerEvent(QTimerEvent* event) {
    // Ticks of other timers go to the base class.
    if (event->timerId() != timer_) return QDialog::timerEvent(event);
    Update();
    if (done_) {
        // Stopped before closing, so that no later tick ends the dialog a second time.
        killTimer(timer_);
        timer_ = 0;
        // QDialog::done, not the flag done_. The result follows the cancel flag, even if the work
        // had finished before it was set.
        done(cancelFlag_ ? Rejected : Accepted);
    }
}

void FileProgressDlg::Update() {
    // Read once, so that label and bar show the same count while the work goes on.
    const std::uint64_t bytes = bytes_.load();
    const double mb = static_cast<double>(bytes) / 1e6;
    // One decimal below 10, none from there: 9.4 stays "9.4", 12.6 becomes "13".
    const auto shown = [](double v) { return QString::number(v, 'f', v < 10 ? 1 : 0); };
    if (work_ == Work::Saving) {
        amount_->setText(tr("%1 MB written").arg(shown(mb)));
        return;
    }
    if (total_ == 0) {
        amount_->setText(tr("%1 MB read").arg(shown(mb)));
        return;
    }
    const double totalMb = static_cast<double>(total_) / 1e6;
    amount_->setText(tr("%1 of %2 MB read").arg(shown(mb), shown(totalMb)));
    // Multiplied before dividing, as the integer quotient alone would be 0 until the end:
    // 3,000,000 of 12,000,000 bytes gives 250. The cap keeps a count beyond the total at 1000.
    bar_->setValue(static_cast<int>(std::min<std::uint64_t>(bytes, total_) * kBarSteps / total_));
}

} // namespace frame
