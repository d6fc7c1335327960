// The window of a long save.
#include "app/workbench/files/save_progress_dlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace frame {

SaveProgressDlg::SaveProgressDlg(QWidget* parent, const QString& fileName, WriteProgress& progress,
                                 const std::atomic<bool>& done)
    : QDialog(parent), progress_(progress), done_(done) {
    setObjectName(kObjectName);
    setWindowTitle(tr("Saving Session"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* what = new QLabel(tr("Saving %1 ...").arg(fileName), this);
    what->setObjectName("SaveFile");
    layout->addWidget(what);
    // The size of the document is not known before it is written: the bar shows activity, the label the
    // amount.
    bar_ = new QProgressBar(this);
    bar_->setObjectName("SaveBar");
    bar_->setRange(0, 0);
    bar_->setMinimumWidth(320);
    layout->addWidget(bar_);
    written_ = new QLabel(this);
    written_->setObjectName("SaveWritten");
    layout->addWidget(written_);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName("2");
    cancel_->setAutoDefault(false);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    connect(cancel_, &QPushButton::clicked, this, &SaveProgressDlg::Cancel);
    Update();
    timer_ = startTimer(100);
}

void SaveProgressDlg::Cancel() {
    progress_.cancel = true;
    cancel_->setEnabled(false);
    cancel_->setText(tr("Cancelling..."));
}

// Escape and the close box cancel too; the window stays until the worker has let go of the file.
void SaveProgressDlg::reject() {
    if (!progress_.cancel) Cancel();
    if (done_) QDialog::reject();
}

void SaveProgressDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_) return QDialog::timerEvent(event);
    Update();
    if (done_) {
        killTimer(timer_);
        timer_ = 0;
        done(progress_.cancel ? Rejected : Accepted);
    }
}

void SaveProgressDlg::Update() {
    const double mb = static_cast<double>(progress_.written.load()) / 1e6;
    written_->setText(tr("%1 MB written").arg(mb, 0, 'f', mb < 10 ? 1 : 0));
}

} // namespace frame
