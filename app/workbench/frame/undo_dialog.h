// The drop-down list of the Undo and Redo buttons (dialog 297): the steps most recent first; confirming
// undoes or redoes down to the chosen one.
#pragma once

#include <QDialog>
#include <deque>
#include <memory>

namespace session {
class ActionImpl;
} // namespace session
class QListWidget;
class QPushButton;

namespace frame {

class UndoDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kListId = 1034;
    static constexpr int kConfirmId = 1006;
    // `steps` is called with the chosen line's index once the person confirms.
    UndoDialog(const std::deque<std::shared_ptr<session::ActionImpl>>& stack, bool undo, QWidget* parent,
               QPoint at);
    QListWidget* List() const { return list_; }
    QPushButton* Confirm() const { return confirm_; }
    // The chosen line's index after OK (-1 before).
    int Chosen() const { return chosen_; }

private:
    void UpdateConfirm();
    QListWidget* list_;
    QPushButton* confirm_;
    QString prefix_;
    int chosen_ = -1;
};

} // namespace frame
