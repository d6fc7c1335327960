// The option dialogs of the plot window's tests: the profile (or the two profiles) a test runs on, the
// groups that split a profile into two independent samples, and whether the p-value is simulated. They
// check nothing: a missing profile comes back null and a missing group as -1.
#pragma once

#include <string>

#include <QDialog>

class CurveComboBox;
class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace session {
class CurveItem;
class CurveList;
class Groups;
} // namespace session

// The check box and the buttons the three share.
class StatTestDlgBase : public QDialog {
    Q_OBJECT
public:
    enum : int { kSimulateId = 1074 };
    bool simulate = false;

protected:
    StatTestDlgBase(int id, const std::string& caption, QWidget* parent, bool simulation);
    void AddSimulateAndButtons();
    void accept() override;
    virtual void TakeChoices() = 0;
    CurveComboBox* AddProfileList(QWidget* parent, int id, session::CurveList& profiles,
                                  session::CurveItem* chosen);

    QVBoxLayout* layout_;
    QCheckBox* simulate_;
};

// Dialog 766: one profile.
class StatTest1Dlg : public StatTestDlgBase {
    Q_OBJECT
public:
    enum : int { kProfileId = 1069 };
    StatTest1Dlg(const std::string& caption, session::CurveList& profiles, session::CurveItem* profile,
                 QWidget* parent, bool simulation);
    session::CurveItem* profile = nullptr;

protected:
    void TakeChoices() override;

private:
    CurveComboBox* list_;
};

// Dialog 764 "Statistical Test": two profiles.
class StatTest2Dlg : public StatTestDlgBase {
    Q_OBJECT
public:
    enum : int { kProfile1Id = 1069, kProfile2Id = 1070 };
    StatTest2Dlg(const std::string& caption, session::CurveList& profiles, session::CurveItem* profile1,
                 session::CurveItem* profile2, QWidget* parent, bool simulation);
    session::CurveItem* profile1 = nullptr;
    session::CurveItem* profile2 = nullptr;

protected:
    void TakeChoices() override;

private:
    CurveComboBox* list1_;
    CurveComboBox* list2_;
};

// Dialog 767 "t-Test (Independent Samples)": a profile and the two groups of its x entries.
class IndepTTestDlg : public StatTestDlgBase {
    Q_OBJECT
public:
    enum : int { kProfileId = 1069, kGroup1Id = 1070, kGroup2Id = 1071 };
    IndepTTestDlg(const std::string& caption, session::CurveList& profiles, session::CurveItem* profile,
                  const session::Groups& groups, QWidget* parent, bool simulation);
    session::CurveItem* profile = nullptr;
    int group1 = -1;
    int group2 = -1;

protected:
    void TakeChoices() override;

private:
    CurveComboBox* list_;
    QComboBox* groups1_;
    QComboBox* groups2_;
};
