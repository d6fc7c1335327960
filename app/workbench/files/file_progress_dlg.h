// The window of a long save or load: which file, how much is written or read, and Cancel, which stops the
// work. A save keeps the old file; a load leaves a new, empty session. The window closes itself when the
// work is done.
#pragma once

#include <QDialog>
#include <atomic>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace frame {

class FileProgressDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kSavingName = "SaveProgress";
    static constexpr const char* kLoadingName = "LoadProgress";
    enum class Work { Saving, Loading };
    // `bytes` counts what is done, of `total` (0: not known beforehand); `cancel` asks the work to stop and
    // `done` turns true once it has ended.
    FileProgressDlg(QWidget* parent, Work work, const QString& fileName, const std::atomic<std::uint64_t>& bytes,
                    std::uint64_t total, std::atomic<bool>& cancel, const std::atomic<bool>& done);

    QPushButton* CancelButton() const { return cancel_; }
    QLabel* FileLabel() const { return file_; }
    QLabel* AmountLabel() const { return amount_; }
    QProgressBar* Bar() const { return bar_; }
    // Shows how far the work has come now (the window also does so every tenth of a second).
    void Update();

protected:
    void reject() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Cancel();

    Work work_;
    const std::atomic<std::uint64_t>& bytes_;
    std::uint64_t total_;
    std::atomic<bool>& cancelFlag_;
    const std::atomic<bool>& done_;
    QLabel* file_;
    QLabel* amount_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    int timer_ = 0;
};

} // namespace frame
