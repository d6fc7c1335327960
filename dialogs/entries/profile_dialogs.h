// The small dialogs that edit, colour, store and pick profiles; changes to a profile set are applied at
// once and their undo steps collected for the caller to record as one.
#pragma once

#include <string>

#include <QDialog>

#include "dialogs/resize_dialog.h"
#include "session/action_manager.h"
#include "session/curve_list.h"

class CurveListBox;
namespace session {
class KSubsetAccess;
class Session;
class Updateable;
} // namespace session
class QListWidget;
class QLineEdit;
class QRadioButton;

// "Profile Colour": one of the default colours (dark shade); -1 for none.
class CurveColourDlg : public ResizeDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 453, kListId = 207 };
    explicit CurveColourDlg(int colourIndex, QWidget* parent = nullptr);
    std::string SettingName() const override { return "CurveColourDlg"; }
    int colourIndex;
    QListWidget* List() const { return list_; }

protected:
    void accept() override;

private:
    QListWidget* list_;
};

// "Edit Profiles": a view's two profile lists, or the session's stored profiles (no view).
class EditCurveDlg : public ResizeDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 454,
        kListId = 1034,
        kEditId = 1051,
        kAddId = 1052,
        kDeleteId = 1053,
        kColourId = 1054,
        kFirstListId = 1060,
        kSecondListId = 1032,
    };
    // With a view, `first` is its column-profile list and `second` its row-profile list.
    EditCurveDlg(session::Session& session, session::CurveList* first, session::CurveList* second,
                 QWidget* parent, bool addFlag, int analysisKind = 0,
                 session::KSubsetAccess* subset = nullptr, session::Updateable* view = nullptr);
    // One list of a view (a plot window's): `isFirst` names the radio it stands for, the other radio is
    // disabled. With `directView` the undo steps name the view itself rather than the subset's window of
    // the kind.
    EditCurveDlg(session::Session& session, session::CurveList& list, bool isFirst, int analysisKind,
                 session::KSubsetAccess* subset, session::Updateable* view, bool directView, QWidget* parent,
                 bool addFlag);
    std::string SettingName() const override { return "EditCurveDlg"; }
    session::ActionList actions;
    CurveListBox* List() const { return list_; }
    bool ShowsFirst() const { return orientation_; }

    void OnShowFirstList();
    void OnShowSecondList();
    void OnProfileColour();
    void OnAddProfile();
    void OnDeleteProfile();
    void OnEditProfile();

private:
    void Fill();
    // The views and their undo steps name a list by its rows flag: the second list is the rows'.
    bool ViewRows() const { return !orientation_; }
    session::Session& session_;
    session::CurveList* first_;
    session::CurveList* second_;
    session::CurveList* shown_;
    bool orientation_;
    bool addFlag_;
    int analysisKind_;
    session::KSubsetAccess* subset_;
    session::Updateable* view_;
    bool directView_ = false;
    CurveListBox* list_;
    QRadioButton* firstRadio_;
    QRadioButton* secondRadio_;
};

// "Show Stored Profiles" over one pool, or over both with a choice of pool.
class ShowBothPoolCurves : public ResizeDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 746, kListId = 1034, kFirstId = 1060, kSecondId = 1032 };
    // `second` null: one pool, no choice (the plain "Show Stored Profiles").
    ShowBothPoolCurves(session::CurveList& first, session::CurveList* second, QWidget* parent = nullptr);
    std::string SettingName() const override { return second_ ? "ShowBothPoolCurves" : "ShowPoolCurves"; }
    // After OK: copies of the chosen profiles (those yielding a VECTOR) and which pool they came from.
    session::CurveList result;
    bool orientation = true;
    QListWidget* List() const;

protected:
    void accept() override;

private:
    void ShowList();
    session::CurveList& first_;
    session::CurveList* second_;
    CurveListBox* list_;
    QRadioButton* firstRadio_ = nullptr;
};

// "Store Profile": the name (and comment, after "|") under which a profile goes into the pool.
class StoreCurveDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 497, kNameId = 1007, kCommentId = 1065, kSwatchId = 1006, kProgramId = 1061 };
    StoreCurveDlg(const std::string& name, const session::CurveItem& profile, QWidget* parent = nullptr);
    // The name to propose: "Profile_" and the frame's counter, which starts at 0 and only grows, so that a
    // deleted profile's name is not offered again; a name the session holds already is passed over.
    static std::string ProposedName(session::Session& session);
    std::string name;
    std::string comment;

protected:
    void accept() override;

private:
    QLineEdit* name_;
    QLineEdit* comment_;
};

// The orientation of a profile made of the selection: 0 rows (_GENE_), 1 columns.
class RowColDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 754, kRowId = 1060, kColumnId = 1032 };
    RowColDlg(const std::string& caption, QWidget* parent = nullptr);
    int choice = 0;

protected:
    void accept() override;

private:
    QRadioButton* column_;
};
