// The modal dialogs of the import's dialog sequences: each is shown only while it applies, and ends with
// Next, Back or Cancel; the runner walks a sequence of them forwards and backwards.
#pragma once

#include <QDialog>
#include <vector>

// (The name is the program's own, spelling included.)
class CondiontalShowing : public QDialog {
    Q_OBJECT
public:
    // What a dialog of a sequence ends with.
    enum Result : int { kNext = 1, kCancel = 2, kBack = 3 };
    enum : int { kBackId = 3 };

    using QDialog::QDialog;
    virtual bool IsApplicable() { return true; }

    // Ends the dialog with "< Back".
    void EndBack() { done(kBack); }
};

// Shows the first dialog, then on Next the next applicable one and on Back the previous applicable one.
// 1 when Next left the last applicable dialog; 2 when the sequence was cancelled or left backwards from
// its first dialog. The dialogs keep their state while the caller keeps them.
int RunDialogSequence(const std::vector<CondiontalShowing*>& dialogs);

