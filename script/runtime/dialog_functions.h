// Dialogs that scripts build: the DIALOG value with its control descriptions, the fourteen Dlg functions,
// and the window host that shows such a dialog for the calculation thread.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ttm.h"
#include "script/core/function_table.h"
#include "script/core/type_templates.h"
#include "script/core/value_watch.h"

namespace quon {

class Tvql_internal_dialog;

// What a control's window held when the dialog was accepted; the control copies the part it uses.
struct DialogAnswer {
    std::string text;
    int state = 0;
    Ttm time;
};

// One control description: where it goes, what it shows, the variable it answers into.
class TvqlDialogObject {
public:
    enum class Kind { Edit, Text, Frame, Check, Tree, Button, Bitmap, Date, List };

    TvqlDialogObject(int x, int y, int width, int height) : x(x), y(y), width(width), height(height) {}
    virtual ~TvqlDialogObject() = default;
    TvqlDialogObject(const TvqlDialogObject&) = delete;
    TvqlDialogObject& operator=(const TvqlDialogObject&) = delete;

    virtual Kind GetKind() const = 0;
    // "BUTTON", "BITMAP", "TIME" or empty; only "BUTTON" changes how the dialog ends.
    virtual std::string KindName() const { return {}; }
    // Copies the answer into the bound variable: the window's when it existed (and remembers it), else the
    // one remembered from an earlier showing.
    virtual void Retrieve(const DialogAnswer* fromWindow) { (void)fromWindow; }

    int x, y, width, height;
    // 100 + the index, given when the dialog opens.
    int controlId = 0;

protected:
    // Whether the bound variable still lives: one that ended (a local of a finished function) is neither
    // read nor written any more.
    bool Bound() const { return alive_ && alive_->alive.load(); }
    void Watch(void* variable) { alive_ = script::WatchValue(variable); }
    // Where the bound variable is now (an array element moves as its array grows); only while Bound().
    template <class T> T* At(T*) const { return static_cast<T*>(alive_->address.load()); }

private:
    script::ValueAliveFlag alive_;
};

// Bound to a text variable, shown with its value when the window opens.
class TvqlDialogObject_edit : public TvqlDialogObject {
public:
    TvqlDialogObject_edit(int x, int y, int w, int h, std::string* variable, bool password)
        : TvqlDialogObject(x, y, w, h), variable(variable), remembered(*variable), password(password) {
        Watch(variable);
    }
    Kind GetKind() const override { return Kind::Edit; }
    // What the field shows when the window opens: the variable's value.
    const std::string& Shown() const { return Bound() ? *At(variable) : remembered; }
    void Retrieve(const DialogAnswer* fromWindow) override;
    // Taller fields take several lines; a password field never does.
    bool MultiLine() const { return !password && height > 29; }
    std::string* variable;
    std::string remembered;
    bool password;
};

class TvqlDialogObject_text : public TvqlDialogObject {
public:
    TvqlDialogObject_text(int x, int y, int w, int h, std::string text)
        : TvqlDialogObject(x, y, w, h), text(std::move(text)) {}
    Kind GetKind() const override { return Kind::Text; }
    std::string text;
};

// An etched frame with a title, or a filled rectangle when all three colours are 0 or more.
class TvqlDialogObject_frame : public TvqlDialogObject {
public:
    TvqlDialogObject_frame(int x, int y, int w, int h, std::string title, int red, int green, int blue)
        : TvqlDialogObject(x, y, w, h), title(std::move(title)), red(red), green(green), blue(blue) {}
    Kind GetKind() const override { return Kind::Frame; }
    bool Filled() const { return red >= 0 && green >= 0 && blue >= 0; }
    std::string title;
    int red, green, blue;
};

class TvqlDialogObject_check : public TvqlDialogObject {
public:
    TvqlDialogObject_check(int x, int y, int w, int h, std::string label, int* variable)
        : TvqlDialogObject(x, y, w, h), label(std::move(label)), variable(variable), remembered(*variable) {
        Watch(variable);
    }
    Kind GetKind() const override { return Kind::Check; }
    int Shown() const { return Bound() ? *At(variable) : remembered; }
    void Retrieve(const DialogAnswer* fromWindow) override;
    std::string label;
    int* variable;
    int remembered;
};

// One item of a dialog tree: its text and the items under it.
struct DialogTreeItem {
    std::string text;
    std::vector<DialogTreeItem> children;
};

class TvqlDialogObject_tree : public TvqlDialogObject {
public:
    TvqlDialogObject_tree(int x, int y, int w, int h, std::string xml, std::string* variable)
        : TvqlDialogObject(x, y, w, h), xml(std::move(xml)), variable(variable) {
        Watch(variable);
    }
    Kind GetKind() const override { return Kind::Tree; }
    const std::string& Shown() const { return Bound() ? *At(variable) : remembered; }
    void Retrieve(const DialogAnswer* fromWindow) override;
    // The "Branch" elements of the XML text, in any letter case, read through the XML library; raises the
    // library's errors. Texts are cut to 999 characters.
    std::vector<DialogTreeItem> ReadItems() const;
    std::string xml;
    std::string* variable;
    std::string remembered;
    // Read from the XML text just before each showing, so that a bad text fails before a window opens.
    std::vector<DialogTreeItem> shownItems;
};

class TvqlDialogObject_button : public TvqlDialogObject {
public:
    TvqlDialogObject_button(int x, int y, int w, int h, std::string label, int number)
        : TvqlDialogObject(x, y, w, h), label(std::move(label)), number(number) {}
    Kind GetKind() const override { return Kind::Button; }
    std::string KindName() const override { return "BUTTON"; }
    std::string label;
    int number;
};

class TvqlDialogObject_bitmap : public TvqlDialogObject {
public:
    TvqlDialogObject_bitmap(int x, int y, int w, int h, std::string file, std::string style)
        : TvqlDialogObject(x, y, w, h), file(std::move(file)), style(std::move(style)) {}
    Kind GetKind() const override { return Kind::Bitmap; }
    std::string KindName() const override { return "BITMAP"; }
    bool Bordered() const;
    std::string file;
    std::string style;
};

class TvqlDialogObject_date : public TvqlDialogObject {
public:
    TvqlDialogObject_date(int x, int y, int w, int h, Ttm* variable)
        : TvqlDialogObject(x, y, w, h), variable(variable), remembered(*variable) {
        Watch(variable);
    }
    Kind GetKind() const override { return Kind::Date; }
    const Ttm& Shown() const { return Bound() ? *At(variable) : remembered; }
    std::string KindName() const override { return "TIME"; }
    // The answer's fields, all -1 when the picker shows no date; the derived fields follow.
    void Retrieve(const DialogAnswer* fromWindow) override;
    Ttm* variable;
    Ttm remembered;
};

class TvqlDialogObject_list : public TvqlDialogObject {
public:
    enum Form { kList = 1, kMulti = 2, kDrop = 3, kDropEdit = 4, kRadioHor = 5, kRadioVert = 6 };
    TvqlDialogObject_list(int x, int y, int w, int h, std::string items, std::string* variable,
                          const std::string& type);
    Kind GetKind() const override { return Kind::List; }
    const std::string& Shown() const { return Bound() ? *At(variable) : remembered; }
    void Retrieve(const DialogAnswer* fromWindow) override;
    // The items split at every TAB; no item for an empty text, none after a trailing TAB.
    std::vector<std::string> Items() const;
    std::string items;
    std::string* variable;
    std::string remembered;
    Form form;
};

// The list form a type word names, without regard to case; LIST for any other word.
TvqlDialogObject_list::Form ListFormOf(const std::string& type);

// Shows a script's dialog window modally; installed by the workbench. Show runs on the calculation
// thread and blocks it while the person answers.
class ScriptDialogHost {
public:
    virtual ~ScriptDialogHost() = default;
    // The end code: 1 for OK, a button's number, 2 for Cancel. Raises KError when the dialog cannot open.
    virtual int Show(Tvql_internal_dialog& dialog) = 0;
};
ScriptDialogHost* InstalledScriptDialogHost();
// Installs `host` (not owned; null: none) and gives the previous one.
ScriptDialogHost* SetScriptDialogHost(ScriptDialogHost* host);

// The DIALOG value.
class Tvql_internal_dialog {
public:
    Tvql_internal_dialog() = default;
    Tvql_internal_dialog(const Tvql_internal_dialog&) = delete;
    Tvql_internal_dialog& operator=(const Tvql_internal_dialog&) = delete;

    // Appends the control while the value is open for additions; otherwise drops it.
    void Add(std::unique_ptr<TvqlDialogObject> control);
    // Deletes every control, opens for additions, clears the shown flag; repeat, title and size stay.
    void Reset();
    // Shows the dialog through the host, or retrieves the remembered answers when it was accepted before
    // and repeat is not allowed (end code 1). Cancel gives 0.
    int Show(const std::string& title, int width, int height);
    // Every control's Retrieve in order; `answers` holds one per control (null: the remembered answers).
    void RetrieveAll(const std::vector<DialogAnswer>* answers);
    // The controls whose KindName is "BUTTON"; the button whose id was clicked (the last such), or null.
    TvqlDialogObject_button* ButtonWithId(int id) const;
    bool HasButtons() const;

    bool shown = false;
    bool openForAdditions = true;
    bool repeatAllowed = false;
    std::string title;
    int width = 600;
    int height = 600;
    std::vector<std::unique_ptr<TvqlDialogObject>> controls;
};

std::ostream& operator<<(std::ostream& os, const Tvql_internal_dialog& d);

} // namespace quon

namespace script {

class KDialogType : public KConcreteNoCopyType<quon::Tvql_internal_dialog> {
public:
    const char* TypeName() const override { return "DIALOG"; }
    void ResetValue(void** cell) const override;
    std::size_t CopySized(const void*, void**) const override { return 0; }
    bool HasLength() const override { return true; }
    std::int32_t Length(const void* value) const override;
    // Nothing of a dialog is stored: after a reload the variable is new and empty.
    void WriteValueXml(const void*, XmlWriter&) const override {}
    void ReadValueXml(void*, XmlReader&, bool) const override {}
};

void RegisterDialogType();
// The fourteen Dlg functions in their registration order.
void RegisterDialogFunctions(FunctionTable& table);

} // namespace script
