// The information pane: one variable's programs, dependencies and dependants, shown in the frame's
// information bar.
#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

#include "views/matrix/view_stack.h"

class QMenu;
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

} // namespace views
