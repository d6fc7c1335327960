// The window of a long save: which file, how much is written, and Cancel, which stops the writing and
// keeps the old file. It runs its own modal loop while a worker writes, and closes itself when the worker
// is done.
#pragma once

#include <QDialog>
#include <atomic>

#include "foundation/byte_sink.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace frame {

class SaveProgressDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "SaveProgress";
    // `done` turns true once the worker has ended.
    SaveProgressDlg(QWidget* parent, const QString& fileName, WriteProgress& progress, const std::atomic<bool>& done);

    QPushButton* CancelButton() const { return cancel_; }
    QLabel* WrittenLabel() const { return written_; }
    QProgressBar* Bar() const { return bar_; }

protected:
    void reject() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Cancel();
    void Update();

    WriteProgress& progress_;
    const std::atomic<bool>& done_;
    QLabel* written_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    int timer_ = 0;
};

} // namespace frame
