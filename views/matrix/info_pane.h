// The layer tree and the information pane: the docking bars that list the session's layers and show one
// variable's comment, programs, dependencies and dependants.
#pragma once

#include <QDockWidget>
#include <QTreeWidget>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

#include "views/matrix/view_stack.h"

class QTextEdit;
class DependenciesListCtrl;

namespace session {
class Session;
} // namespace session

namespace script {
class VariableRecord;
}

namespace views {

// An output buffer that pours its text into a text control at every sync (the whole content replaced).
// It starts with 500 bytes and doubles whenever the text outgrows it.
class KRichEditStreamBuf : public std::streambuf {
public:
    explicit KRichEditStreamBuf(QTextEdit* control);
    std::size_t Capacity() const { return buffer_.size(); }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    QTextEdit* control_;
    std::string buffer_;
};

// One item per layer variable; choosing an item makes its layer current.
class KLayerTree : public QTreeWidget {
public:
    static constexpr int kId = 61219;
    explicit KLayerTree(QWidget* parent = nullptr);
    // Appends a root item for the layer; a locked layer carries the lock mark.
    QTreeWidgetItem* AddItem(script::VariableRecord* layer, bool locked);
    // Every shown layer of the session gets an item (with its locked mark) and the items of layers that
    // are gone or hidden are taken out; the items keep their order.
    void Sync(session::Session& session);
    // The record of the selected item, or of its parent when it has one; null when nothing is selected.
    script::VariableRecord* SelectedLayer() const;
    QString ItemTip(const QTreeWidgetItem* item) const;
    // What the main window does with a chosen layer and with a layer to show in the information pane.
    std::function<void(script::VariableRecord*)> layerChosen;
    std::function<void(const std::string&)> showVariable;

protected:
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
};

class LayerBar : public QDockWidget {
public:
    static constexpr int kId = 615;
    explicit LayerBar(QWidget* owner);
    KLayerTree* Tree() const { return tree_; }

private:
    KLayerTree* tree_;
};

// "Script", "Dependencies" and "Affects" of one variable.
class KInfoPane : public KTabWnd {
public:
    static constexpr int kListId = 61230;
    static constexpr int kRichEditId = 61231;
    static constexpr int kLockedCommand = 10006;
    KInfoPane(session::Session& session, QWidget* parent);
    ~KInfoPane() override;
    void SetVariable(const std::string& name);
    const std::string& Variable() const { return variable_; }
    session::Session& GetSession() const { return session_; }
    bool ShowView(unsigned index) override;
    void Refresh();
    QTextEdit* RichEdit() const { return richEdit_; }
    DependenciesListCtrl* List() const { return list_; }
    // The context menu of a list row (-1 none): "Locked", checked for a locked variable and disabled
    // when no variable of that name exists. Gives the menu shown; the caller owns it.
    QMenu* MakeListMenu(int row);
    // Locks or unlocks the row's variable through the calculator; false when it does not exist.
    bool ToggleLocked(int row);
    // The title of the bar: "Information : name".
    QString Title() const;
    // A double click on a list row shows that variable.
    std::function<void(const std::string&)> navigate;
    // A variable was locked or unlocked here: what shows lock states follows.
    std::function<void()> lockToggled;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    session::Session& session_;
    std::string variable_;
    DependenciesListCtrl* list_;
    QTextEdit* richEdit_;
    KRichEditStreamBuf* buffer_;
    std::ostream stream_;
};

class InfoBar : public QDockWidget {
public:
    static constexpr int kId = 614;
    InfoBar(session::Session& session, QWidget* owner);
    // The title becomes "Information: name" and the pane shows the variable (empty: nothing).
    void ShowVariable(const std::string& name);
    KInfoPane* Pane() const { return pane_; }

private:
    KInfoPane* pane_;
};

} // namespace views
