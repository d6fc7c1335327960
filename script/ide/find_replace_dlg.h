// The modeless find and replace dialog of the script editor: it only reports what the person asked for;
// the editor searches and replaces.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QRadioButton;

class FindReplaceDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kFindWhatId = 1152, kReplaceWithId = 1153, kWholeWordId = 1040, kMatchCaseId = 1041,
                 kUpId = 1056, kDownId = 1057, kFindNextId = 1, kReplaceId = 1024, kReplaceAllId = 1025,
                 kCancelId = 2 };
    enum Request { kFindNext, kReplace, kReplaceAll };

    FindReplaceDlg(bool replace, const QString& findWhat, const QString& replaceWith, QWidget* parent);

    bool IsReplace() const { return replace_; }
    QString FindWhat() const;
    QString ReplaceWith() const;
    bool WholeWord() const;
    bool MatchCase() const;
    bool SearchDown() const;

signals:
    void Requested(int request);
    void Closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool replace_;
    QLineEdit* find_;
    QLineEdit* with_ = nullptr;
    QCheckBox* word_;
    QCheckBox* cased_;
    QRadioButton* down_ = nullptr;
};
