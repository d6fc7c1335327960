// Dialogs that scripts build: the DIALOG value with its control descriptions and the fourteen Dlg functions.
#include "script/runtime/dialog_functions.h"

#include <atomic>
#include <mutex>
#include <ostream>

#include "foundation/progress_link.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/type_registry.h"
#include "script/runtime/runtime_function.h"
#include "script/runtime/xml_functions.h"
#include "script/runtime/xml_interface.h"

namespace quon {

namespace {

// One host serves the whole process. The pointer is atomic so that installing and looking it up
// may happen on different threads; nothing here deletes the host.
std::atomic<ScriptDialogHost*> dialogHost{nullptr};

bool DlgSameNoCase(const std::string& a, const char* b) {
    return script::NoCaseEqual(a, b);
}

// The Branch children of `node`, each with its own Branch children.
void ReadBranches(const Tvql_internal_xmlnode& node, std::vector<DialogTreeItem>& out, int depth) {
    // A tree deeper than any dialog shows is taken as damage rather than followed into a stack overflow.
    if (depth > 200) throw KError("DlgAddTree: the tree is nested too deeply");
    const std::int32_t n = node.ChildCount();
    for (std::int32_t i = 0; i < n; ++i) {
        Tvql_internal_xmlnode child;
        node.ChildAt(i, child);
        // A child with another name is skipped together with everything below it, so a Branch
        // nested inside a different element is not found.
        if (!DlgSameNoCase(child.Name(), "Branch")) continue;
        DialogTreeItem item;
        item.text = child.FirstChildValue();
        if (item.text.size() > 999) item.text.resize(999);
        // The children are filled in before the item is moved into the list; after the move, item
        // no longer holds the entry.
        ReadBranches(child, item.children, depth + 1);
        out.push_back(std::move(item));
    }
}

} // namespace

ScriptDialogHost* InstalledScriptDialogHost() {
    return dialogHost.load();
}

// Hands back the host that was installed before, so a caller can put it back later.
ScriptDialogHost* SetScriptDialogHost(ScriptDialogHost* host) {
    return dialogHost.exchange(host);
}

// Works in two steps: a fresh answer replaces the remembered text, then the remembered text goes
// to the script's variable if it is still bound. With a null answer only the second step runs,
// which is how an earlier answer is delivered again without a window.
void TvqlDialogObject_edit::Retrieve(const DialogAnswer* fromWindow) {
    if (fromWindow) remembered = fromWindow->text;
    if (Bound()) *At(variable) = remembered;
}

void TvqlDialogObject_check::Retrieve(const DialogAnswer* fromWindow) {
    // Any state other than 0 is stored as 1, so the script's variable receives only 0 or 1 from a
    // window answer.
    if (fromWindow) remembered = fromWindow->state != 0 ? 1 : 0;
    if (Bound()) *At(variable) = remembered;
}

void TvqlDialogObject_tree::Retrieve(const DialogAnswer* fromWindow) {
    if (fromWindow) remembered = fromWindow->text;
    if (Bound()) *At(variable) = remembered;
}

// Parses the XML text into nested items. The document opened here has to be closed on both ways
// out, including when ReadBranches throws because of its depth limit.
std::vector<DialogTreeItem> TvqlDialogObject_tree::ReadItems() const {
    Tvql_internal_xmlnode document;
    std::string error;
    document.ReadFromString(xml, error);
    std::vector<DialogTreeItem> items;
    // An unreadable text gives an empty tree; a missing library raises its error.
    if (document.handle == 0) {
        TXMLinterface::Instance().RequireLibrary();
        return items;
    }
    try {
        ReadBranches(document, items, 0);
    } catch (...) {
        TXMLinterface::Instance().CloseDocument(document.handle);
        throw;
    }
    TXMLinterface::Instance().CloseDocument(document.handle);
    return items;
}

// Case is ignored, and any style other than BORDER counts as having no border.
bool TvqlDialogObject_bitmap::Bordered() const {
    return DlgSameNoCase(style, "BORDER");
}

void TvqlDialogObject_date::Retrieve(const DialogAnswer* fromWindow) {
    // FromFields runs only on a time that has just come from the window; a later delivery of the
    // remembered value uses the result as it is.
    if (fromWindow) {
        remembered = fromWindow->time;
        remembered.FromFields();
    }
    if (Bound()) *At(variable) = remembered;
}

// Text that matches none of the names, the empty text included, gives a plain list without an
// error. The documented type LIST takes this same path.
TvqlDialogObject_list::Form ListFormOf(const std::string& type) {
    if (DlgSameNoCase(type, "MULTI")) return TvqlDialogObject_list::kMulti;
    if (DlgSameNoCase(type, "DROP")) return TvqlDialogObject_list::kDrop;
    if (DlgSameNoCase(type, "DROPEDIT")) return TvqlDialogObject_list::kDropEdit;
    if (DlgSameNoCase(type, "RADIOHOR")) return TvqlDialogObject_list::kRadioHor;
    if (DlgSameNoCase(type, "RADIOVERT")) return TvqlDialogObject_list::kRadioVert;
    return TvqlDialogObject_list::kList;
}

// The parameters hide the members of the same names. In the body, items would mean the argument
// that has already been moved from, so code added there must write this->items to reach the
// member.
TvqlDialogObject_list::TvqlDialogObject_list(int x, int y, int w, int h, std::string items,
                                             std::string* variable, const std::string& type)
    : TvqlDialogObject(x, y, w, h), items(std::move(items)), variable(variable), form(ListFormOf(type)) {
    Watch(variable);
}

// Splits at tabs and keeps empty entries in the middle: "a", tab, tab, "b" gives "a", "" and "b".
// A tab at the very end adds no entry, so "a" and a tab give just "a", and an empty text gives no
// entries.
std::vector<std::string> TvqlDialogObject_list::Items() const {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < items.size()) {
        const std::size_t tab = items.find('\t', start);
        if (tab == std::string::npos) {
            out.push_back(items.substr(start));
            break;
        }
        out.push_back(items.substr(start, tab - start));
        start = tab + 1;
    }
    return out;
}

void TvqlDialogObject_list::Retrieve(const DialogAnswer* fromWindow) {
    if (fromWindow) remembered = fromWindow->text;
    if (Bound()) *At(variable) = remembered;
}

// Once Show has closed the dialog for additions, a new control is dropped silently and destroyed.
// A script that runs its DlgAdd calls again before another DlgShow therefore gets no duplicates;
// Reset opens the dialog again.
void Tvql_internal_dialog::Add(std::unique_ptr<TvqlDialogObject> control) {
    if (openForAdditions) controls.push_back(std::move(control));
}

// Clearing shown makes the next Show open a window instead of repeating old answers. repeatAllowed
// is left alone, so a permission given by DlgAllowRepeat outlasts the reset.
void Tvql_internal_dialog::Reset() {
    controls.clear();
    openForAdditions = true;
    shown = false;
}

// Answers belong to controls by position, so the host must return them in the order of controls.
// If there are five controls and three answers, the last two get null and keep what they
// remembered; with null for answers, every control does.
void Tvql_internal_dialog::RetrieveAll(const std::vector<DialogAnswer>* answers) {
    for (std::size_t i = 0; i < controls.size(); ++i)
        controls[i]->Retrieve(answers && i < answers->size() ? &(*answers)[i] : nullptr);
}

// Looks for the identifier that Show assigns by position, not for the return number given to
// DlgAddButton. The kind test is what makes the downcast valid, and if several buttons matched,
// the last would win.
TvqlDialogObject_button* Tvql_internal_dialog::ButtonWithId(int id) const {
    TvqlDialogObject_button* found = nullptr;
    for (const auto& c : controls)
        if (c->KindName() == "BUTTON" && c->controlId == id) found = static_cast<TvqlDialogObject_button*>(c.get());
    return found;
}

bool Tvql_internal_dialog::HasButtons() const {
    for (const auto& c : controls)
        if (c->KindName() == "BUTTON") return true;
    return false;
}

int Tvql_internal_dialog::Show(const std::string& newTitle, int newWidth, int newHeight) {
    // A dialog already answered is not shown again unless repetition is allowed. The remembered
    // values are written to the script's variables once more and the result is 1, whichever button
    // ended the first showing. No host is needed on this path.
    if (shown && !repeatAllowed) {
        RetrieveAll(nullptr);
        return 1;
    }
    ScriptDialogHost* host = InstalledScriptDialogHost();
    if (!host) throw KError("DlgShow: there is no window to show the dialog in");
    // Preparation finishes before the window opens: a tree nested too deeply throws here, while
    // the title, the size and openForAdditions are still unchanged.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Identifiers follow the position in controls: the first control gets 100 and the third
        // 102. They are assigned anew each time a window is about to open.
        controls[i]->controlId = 100 + static_cast<int>(i);
        if (controls[i]->GetKind() == TvqlDialogObject::Kind::Tree) {
            auto& tree = static_cast<TvqlDialogObject_tree&>(*controls[i]);
            tree.shownItems = tree.ReadItems();
        }
    }
    title = newTitle;
    width = newWidth;
    height = newHeight;
    // Closed before the host runs, so the set of controls stays fixed whatever the host returns,
    // or if it throws.
    openForAdditions = false;
    const int result = host->Show(*this);
    // A host result of 2 becomes 0 for the script and leaves shown untouched. After a first
    // showing that ends this way, the next DlgShow opens the window again instead of repeating
    // answers.
    if (result == 2) return 0;
    shown = true;
    return result;
}

std::ostream& operator<<(std::ostream& os, const Tvql_internal_dialog& d) {
    return os << "DIALOG : " << d.controls.size() << " controls";
}

} // namespace quon

namespace script {

using quon::Tvql_internal_dialog;

// An existing dialog object is emptied and kept, not replaced, so pointers to it remain valid. An
// empty cell is left empty.
void KDialogType::ResetValue(void** cell) const {
    if (*cell) static_cast<Tvql_internal_dialog*>(*cell)->Reset();
}

// The length of a DIALOG value is its number of controls, and 0 when there is no object yet.
std::int32_t KDialogType::Length(const void* value) const {
    return value ? static_cast<std::int32_t>(static_cast<const Tvql_internal_dialog*>(value)->controls.size())
                 : 0;
}

// Called both from RegisterDialogFunctions and from DialogRef; call_once makes the order of these
// calls irrelevant and keeps the type from being registered twice, even from several threads.
void RegisterDialogType() {
    static std::once_flag once;
    std::call_once(once, [] { TypeRegistry::Root().Register(std::make_shared<KDialogType>(), 2)->Registered(); });
}

namespace {

// Registers the type before asking for its reference type, so a function object can be constructed
// without any earlier setup.
const KType* DialogRef() {
    RegisterDialogType();
    return GetRefType<Tvql_internal_dialog>();
}

// Common base of the Dlg functions. It sets the integer result and adds the dialog as argument 0,
// so a derived class's own arguments start at 1. The order in which a derived constructor calls
// Text, Int and Rect fixes the indexes its Compute must use; change both together.
class DialogFunction : public KFunction {
protected:
    DialogFunction(std::string name, std::string help) : KFunction(std::move(name), std::move(help), 4) {
        SetReturnType<int>();
        rt::AddCategories(*this, {kCategoryProgramFlow, kCategoryDialog});
        AddParameter(DialogRef(), "dlg");
    }
    void Text(const char* name) { AddParameter(GetRefType<std::string>(), name); }
    void Int(const char* name) { AddParameter(GetType<int>(), name); }
    // Takes up four argument positions, which B later reads back from the index of the first one.
    void Rect() {
        Int("xpos");
        Int("ypos");
        Int("xsize");
        Int("ysize");
    }
    static Tvql_internal_dialog& D(ArgumentList& a) { return rt::Arg<Tvql_internal_dialog>(a, 0); }
    static int I(ArgumentList& a, std::size_t i) { return rt::Arg<int>(a, i); }
    // The rectangle of arguments first..first+3, read in order.
    struct Box {
        int x, y, w, h;
    };
    static Box B(ArgumentList& a, std::size_t first) {
        // A braced list is evaluated from left to right, which the arguments of an ordinary
        // function call are not; that is what guarantees the reading order.
        return {I(a, first), I(a, first + 1), I(a, first + 2), I(a, first + 3)};
    }

public:
    // An empty default, so that a derived class can override Evaluate instead, as DlgShow does.
    void Compute(KObject&, ArgumentList&) override {}
};

class KFunc_Dlg_Reset : public DialogFunction {
public:
    KFunc_Dlg_Reset() : DialogFunction("DlgReset", "Removes all defined controls from a dialog box") {}
    void Compute(KObject&, ArgumentList& a) override { D(a).Reset(); }
};

class KFunc_Dlg_Repeat : public DialogFunction {
public:
    KFunc_Dlg_Repeat()
        : DialogFunction("DlgAllowRepeat", "Allows dialog box to show a dialog box more than one time") {}
    // Affects only whether Show may open a window again. It does not reopen the dialog for
    // additions.
    void Compute(KObject&, ArgumentList& a) override { D(a).repeatAllowed = true; }
};

class KFunc_Dlg_AddEdit : public DialogFunction {
public:
    // One class serves both the plain and the password field; the flag selects the name and help
    // text here and is handed to the control in Compute.
    explicit KFunc_Dlg_AddEdit(bool password = false)
        : DialogFunction(password ? "DlgAddPassword" : "DlgAddEdit",
                         password ? "Adds an password field to a dialog box" : "Adds an edit field to a dialog box"),
          password_(password) {
        Text("str");
        Rect();
    }
    void Compute(KObject&, ArgumentList& a) override {
        Tvql_internal_dialog& d = D(a);
        std::string& str = rt::Arg<std::string>(a, 1);
        const Box b = B(a, 2);
        // The control receives the address of the script's variable, not just its text, because
        // the entered value is written there after this call has returned.
        d.Add(std::make_unique<quon::TvqlDialogObject_edit>(b.x, b.y, b.w, b.h, &str, password_));
    }

private:
    bool password_;
};

// Exists as a class of its own because AddDialogFunction creates its functions without constructor
// arguments and so could not pass the password flag.
class KFunc_Dlg_AddPwd : public KFunc_Dlg_AddEdit {
public:
    KFunc_Dlg_AddPwd() : KFunc_Dlg_AddEdit(true) {}
};

class KFunc_Dlg_AddText : public DialogFunction {
public:
    KFunc_Dlg_AddText() : DialogFunction("DlgAddText", "Adds a text field to a dialog box") {
        Text("str");
        Rect();
    }
    void Compute(KObject&, ArgumentList& a) override {
        Tvql_internal_dialog& d = D(a);
        const std::string& str = rt::Arg<std::string>(a, 1);
        const Box b = B(a, 2);
        d.Add(std::make_unique<quon::TvqlDialogObject_text>(b.x, b.y, b.w, b.h, str));
    }
};

class KFunc_Dlg_AddFrame : public DialogFunction {
public:
    KFunc_Dlg_AddFrame() : DialogFunction("DlgAddFrame", "Adds a frame to a dialog box") {
        Text("title");
        Rect();
    }
    void Compute(KObject&, ArgumentList& a) override {
        Tvql_internal_dialog& d = D(a);
        const std::string& title = rt::Arg<std::string>(a, 1);
        const Box b = B(a, 2);
        // The three colour values of -1 lie outside the 0 to 255 that DlgAddRect produces from
        // percentages of 0 to 100, so a titled frame can be told from a black rectangle of the
        // same class.
        d.Add(std::make_unique<quon::TvqlDialogObject_frame>(b.x, b.y, b.w, b.h, title, -1, -1, -1));
    }
};

class KFunc_Dlg_AddTree : public DialogFunction {
public:
    KFunc_Dlg_AddTree() : DialogFunction("DlgAddTree", "Adds a tree to a dialog box") {
        Text("treeInXml");
        Text("selNode");
        Rect();
    }
    // The XML is only stored at this point. Show parses it, so a nesting error appears at DlgShow
    // and not at this call.
    void Compute(KObject&, ArgumentList& a) override {
        Tvql_internal_dialog& d = D(a);
        const std::string& xml = rt::Arg<std::string>(a, 1);
        std::string& sel = rt::Arg<std::string>(a, 2);
        const Box b = B(a, 3);
        d.Add(std::make_unique<quon::TvqlDialogObject_tree>(b.x, b.y, b.w, b.h, xml, &sel));
    }
};

class KFunc_Dlg_AddRect : public DialogFunction {
public:
    KFunc_Dlg_AddRect() : DialogFunction("DlgAddRect", "Adds a colored rectangle to a dialog box") {
        Rect();
        Int("red");
        Int("green");
        Int("blue");
    }
    void Compute(KObject&, ArgumentList& a) override {
        Tvql_internal_dialog& d = D(a);
        const Box b = B(a, 1);
        const int r = I(a, 5), g = I(a, 6), bl = I(a, 7);
        // Colours arrive as percentages and are scaled to 255: 100 gives 255 and 50 gives 127, the
        // fraction being dropped. Multiplying first matters, since 50 / 100 in integers would
        // already be 0.
        d.Add(std::make_unique<quon::TvqlDialogObject_frame>(b.x, b.y, b.w, b.h, std::string(), r * 255 / 100,
                                                             g * 255 / 100, bl * 255 / 100));
    }
};

class KFunc_Dlg_AddList : public DialogFunction {
public:
    KFunc_Dlg_AddList()
        : DialogFunction("DlgAddList", "Adds a list to a dialog box ('lst' holds tab-delineated fields; 'sel' holds "
                                       "selection). Type may be 'LIST', 'MULTI', 'DROP', 'DROPEDIT', 'RADIOHOR', "
                                       "'RADIOVERT'.") {
        Text("list");
        Text("sel");
        Rect();
        Text("type");
    }
    void Compute(KObject&, ArgumentList& a) override {
        Tvql_internal_dialog& d = D(a);
        const std::string& list = rt::Arg<std::string>(a, 1);
        std::string& sel = rt::Arg<std::string>(a, 2);
        const Box b = B(a, 3);
        // The type is argument 7: the dialog is 0, the list 1, the selection 2, and the rectangle
        // takes 3 to 6.
        const std::string& type = rt::Arg<std::string>(a, 7);
        d.Add(std::make_unique<quon::TvqlDialogObject_list>(b.x, b.y, b.w, b.h, list, &sel, type));
    }
};

class KFunc_Dlg_AddCheck : public DialogFunction {
public:
    KFunc_Dlg_AddCheck()
        : DialogFunction("DlgAddCheck", "Adds a checkbox to a dialog box ('state' contains the selection state)") {
        Text("name");
        AddParameter(GetRefType<int>(), "state");
        Rect();
    }
    void Compute(KObject&, ArgumentList& a) override {
        Tvql_internal_dialog& d = D(a);
        const std::string& name = rt::Arg<std::string>(a, 1);
        // Bound by reference so that the address passed on is that of the script's own variable; a
        // local copy would be gone by the time the answer is written.
        int& state = rt::Arg<int>(a, 2);
        const Box b = B(a, 3);
        d.Add(std::make_unique<quon::TvqlDialogObject_check>(b.x, b.y, b.w, b.h, name, &state));
    }
};

class KFunc_Dlg_AddButton : public DialogFunction {
public:
    KFunc_Dlg_AddButton() : DialogFunction("DlgAddButton", "Adds a button to a dialog box") {
        Text("str");
        Int("nr");
        Rect();
    }
    void Compute(KObject&, ArgumentList& a) override {
        Tvql_internal_dialog& d = D(a);
        const std::string& str = rt::Arg<std::string>(a, 1);
        const int nr = I(a, 2);
        // Both limits are accepted. The lower one keeps a button's number apart from the results
        // Show treats specially: 2 from the host, and the 0 and 1 it returns itself.
        if (nr < 10 || nr > 10000) throw KError("Invalid button return value (should be between 10 and 10000)");
        const Box b = B(a, 3);
        d.Add(std::make_unique<quon::TvqlDialogObject_button>(b.x, b.y, b.w, b.h, str, nr));
    }
};

class KFunc_Dlg_AddBitmap : public DialogFunction {
public:
    KFunc_Dlg_AddBitmap()
        : DialogFunction("DlgAddBitmap", "Adds a TIFF image to a dialog box (style='SIMPLE', 'BORDER')") {
        Text("filename");
        Text("style");
        Rect();
    }
    void Compute(KObject&, ArgumentList& a) override {
        Tvql_internal_dialog& d = D(a);
        const std::string& file = rt::Arg<std::string>(a, 1);
        const std::string& style = rt::Arg<std::string>(a, 2);
        // Checked before anything is added, so a wrong style leaves the dialog unchanged. Upper
        // and lower case are both accepted, matching the comparison in Bordered.
        if (!NoCaseEqual(style, "SIMPLE") && !NoCaseEqual(style, "BORDER"))
            throw KError("Argument 'style' should be 'SIMPLE' or 'BORDER'");
        const Box b = B(a, 3);
        d.Add(std::make_unique<quon::TvqlDialogObject_bitmap>(b.x, b.y, b.w, b.h, file, style));
    }
};

class KFunc_Dlg_AddDate : public DialogFunction {
public:
    KFunc_Dlg_AddDate() : DialogFunction("DlgAddDate", "Adds a date picker to a dialog box") {
        AddParameter(GetRefType<quon::Ttm>(), "time");
        Rect();
    }
    void Compute(KObject&, ArgumentList& a) override {
        Tvql_internal_dialog& d = D(a);
        // The date control keeps the address of this time value and writes the picked date into it
        // when answers are retrieved.
        quon::Ttm& time = rt::Arg<quon::Ttm>(a, 1);
        const Box b = B(a, 2);
        d.Add(std::make_unique<quon::TvqlDialogObject_date>(b.x, b.y, b.w, b.h, &time));
    }
};

class KFunc_Dlg_Show : public DialogFunction {
public:
    KFunc_Dlg_Show() : DialogFunction("DlgShow", "Creates a dialog box") {
        Text("title");
        Int("xsize");
        Int("ysize");
        signature_ = "integer DlgShow(DIALOG dlg, string title, integer xsize, integer ysize)";
        hasSignature_ = true;
    }
    // Overrides Evaluate rather than Compute because it needs the progress link, which Compute is
    // not given.
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) override {
        Tvql_internal_dialog& d = D(a);
        const std::string& title = rt::Arg<std::string>(a, 1);
        const int xsize = I(a, 2), ysize = I(a, 3);
        int& r = rt::Result<int>(result);
        // The progress display is turned off while the dialog may be open and turned on again on
        // both ways out. Without the catch block, an error such as a missing host would leave it
        // off.
        progress.ShowProgress(false);
        try {
            r = d.Show(title, xsize, ysize);
        } catch (...) {
            progress.ShowProgress(true);
            throw;
        }
        progress.ShowProgress(true);
    }
};

template <class F> void AddDialogFunction(FunctionTable& t) {
    t.Add(std::make_shared<F>());
}

} // namespace

void RegisterDialogFunctions(FunctionTable& t) {
    // Comes first so that the DIALOG type is known before any function that takes one is
    // constructed.
    RegisterDialogType();
    AddDialogFunction<KFunc_Dlg_Reset>(t);
    AddDialogFunction<KFunc_Dlg_Repeat>(t);
    AddDialogFunction<KFunc_Dlg_AddEdit>(t);
    AddDialogFunction<KFunc_Dlg_AddText>(t);
    AddDialogFunction<KFunc_Dlg_AddFrame>(t);
    AddDialogFunction<KFunc_Dlg_AddRect>(t);
    AddDialogFunction<KFunc_Dlg_AddList>(t);
    AddDialogFunction<KFunc_Dlg_AddCheck>(t);
    AddDialogFunction<KFunc_Dlg_AddButton>(t);
    AddDialogFunction<KFunc_Dlg_AddBitmap>(t);
    AddDialogFunction<KFunc_Dlg_AddDate>(t);
    AddDialogFunction<KFunc_Dlg_AddTree>(t);
    AddDialogFunction<KFunc_Dlg_Show>(t);
    AddDialogFunction<KFunc_Dlg_AddPwd>(t);
}

} // namespace script
