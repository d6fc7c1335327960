// The program-wide settings: a tree of topics with the page of the selected topic beside it, the pages
// for calculation, files and the similarity view, and the colour-range dialog of a layer.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QDialog>
#include <QWidget>

namespace session {
class MatrixRepr;
class Session;
class KLayerAccess;
} // namespace session
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class QDoubleSpinBox;
class QRadioButton;

// A page of the settings tree: a child widget without caption or buttons. OnOK applies its values; a page
// applies only what the person changed in it, so that a page looked at leaves the settings as they were.
class SettingsDialog : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void OnOK() {}
    virtual void CreatePage(QWidget* owner);
    virtual QString PageTitle() const = 0;
    QWidget* Owner() const { return owner_; }

protected:
    // Fills the page's controls; called by CreatePage.
    virtual void Build() = 0;

private:
    QWidget* owner_ = nullptr;
};

class EasyCalcDlg : public SettingsDialog {
    Q_OBJECT
public:
    explicit EasyCalcDlg(session::Session& session) : session_(session) {}
    void OnOK() override;
    QString PageTitle() const override { return tr("Calculation settings"); }

protected:
    void Build() override;

private:
    session::Session& session_;
    QCheckBox* limit_ = nullptr;
    QSpinBox* threshold_ = nullptr;
    // What the page showed: only what the person changed is applied.
    bool shownLimit_ = false;
    int shownThreshold_ = 0;
};

class SaveSettingsDlg : public SettingsDialog {
    Q_OBJECT
public:
    explicit SaveSettingsDlg(session::Session& session) : session_(session) {}
    void OnOK() override;
    QString PageTitle() const override { return tr("File Settings"); }

protected:
    void Build() override;

private:
    session::Session& session_;
    QRadioButton* modes_[3] = {};
    int shownMode_ = 0;
};

class MinimumSimilValue : public SettingsDialog {
    Q_OBJECT
public:
    explicit MinimumSimilValue(session::MatrixRepr& graph) : graph_(graph) {}
    void OnOK() override;
    QString PageTitle() const override { return tr("Shaded similarity view"); }
    // The largest value the page takes: 100 would leave the similarity view no range to shade.
    static constexpr double kMaxPercent = 99.9;

protected:
    void Build() override;

private:
    session::MatrixRepr& graph_;
    QDoubleSpinBox* value_ = nullptr;
    double shownValue_ = 0.0;
};

class SettingsTreeDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTreeId = 1115 };
    SettingsTreeDlg(session::Session& session, session::MatrixRepr& graph, QWidget* parent = nullptr);
    ~SettingsTreeDlg() override;

    // 1..8, set before the dialog is shown; -1 opens on the first topic that has a page.
    int initialNode = -1;
    SettingsDialog* CurrentPage() const { return page_.get(); }
    QTreeWidget* Tree() const { return tree_; }
    QTreeWidgetItem* NodeItem(int value) const;
    QSize BaseSize() const { return QSize(baseWidth_, baseHeight_); }

    // The popup pages (nodes 1 to 3) belong to the information popups, which install their factory here.
    using PopupPageFactory =
        std::function<std::unique_ptr<SettingsDialog>(int node, session::Session&, session::MatrixRepr&)>;
    static void SetPopupPageFactory(PopupPageFactory factory);

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;
    // Asks whether to save the page shown, unless it is the one the dialog opened on by itself and the
    // person has not worked in it.
    void reject() override;
    // Notes the person's keys and clicks in the page.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Init();
    // The page of the node, none for a heading (or a popup page without its factory).
    std::unique_ptr<SettingsDialog> MakePage(int value);
    void SelectPage(int value);
    void ShowPage(std::unique_ptr<SettingsDialog> page);
    void HidePage();
    // The room a page needs beside the tree.
    static QSize PageRoom(const SettingsDialog& page);
    void DropPage(bool apply);
    // What the session document keeps of the pages' settings (the session's and the graphic parameters'),
    // as it writes them.
    std::string KeptText() const;
    session::Session& session_;
    session::MatrixRepr& graph_;
    QTreeWidget* tree_;
    QPushButton* exit_;
    std::unique_ptr<SettingsDialog> page_;
    int baseWidth_ = 0;
    int baseHeight_ = 0;
    int margin_ = 0;
    bool initialised_ = false;
    // KeptText when the dialog opened or the last change was noted: a page that changes it marks the
    // session as changed since its file.
    std::string kept_;
    // The page shown is the one the dialog opened on without being asked; touched once the person typed
    // or clicked in it.
    bool offered_ = false;
    bool touched_ = false;
};

class ColorTable : public QDialog {
    Q_OBJECT
public:
    enum : int { kLayerTextId = 1101, kAutoId = 1074, kMinId = 1007, kMaxId = 1061, kOtherId = 1006 };
    ColorTable(const session::KLayerAccess& layer, QWidget* parent = nullptr);
    bool otherSettingsRequested = false;

protected:
    void accept() override;

private:
    void UpdateEnabled();
    const session::KLayerAccess& layer_;
    QCheckBox* auto_;
    QLineEdit* min_;
    QLineEdit* max_;
};
