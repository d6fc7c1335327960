// The script type XMLNODE and its 25 functions: XML documents read, walked, built and written.
#include "script/runtime/xml_functions.h"

#include <boost/regex.hpp>

#include <atomic>
#include <cctype>
#include <mutex>
#include <ostream>

#include "script/core/error.h"
#include "script/runtime/xml_interface.h"

namespace {

// Gives scripts XML documents as node values that carry a library handle, while the trees
// themselves live in the library behind TXMLinterface. A script function takes its arguments by
// number and its result slot, then works through the node value, which checks that its handle
// still names a node before the library is asked about it. Handle 0 means unattached. Failures are
// raised as KError, except that the two reading functions hand back the library's reason for an
// unreadable document in an error argument. Functions that change or close a tree raise a shared
// counter, by which the search for the nth non-blank child knows whether its remembered position
// still holds.
constexpr const char* kNotAttached = "Node not attached!";
constexpr const char* kInvalidChild = "Invalid XML child node number";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// Every change of any document's tree counts here, so that what was learnt about a tree is known stale.
std::atomic<std::uint64_t> treeChanges{0};

// Relaxed order is enough because the number is only compared for equality and no other data is
// published through it; the atomic add keeps changes from several threads from being lost.
void TreeChanged() {
    treeChanges.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

namespace quon {

namespace {

// The code here passes RequireLibrary or BindLibrary before it makes any other library call
// through this object; new callers have to keep that order.
TXMLinterface& Xml() {
    return TXMLinterface::Instance();
}

// The casts are needed because tolower is undefined for negative values, which a plain char above
// 127 can have.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A text the library fills, sized by its own length call.
template <class Len, class Get> std::string ReadText(std::int32_t handle, Len length, Get get) {
    // The length excludes the terminating zero. Zero or a negative number gives the empty text
    // without a second call.
    const std::int32_t n = length(handle);
    if (n <= 0) return {};
    // One byte more than the length, for the zero the library writes: a name of 5 characters gets
    // a buffer of 6, and the result is cut back to 5 afterwards.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    get(handle, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::string NameOf(std::int32_t handle) {
    return ReadText(handle, Xml().GetNodeNameLen, Xml().GetNodeName);
}

std::string ValueOf(std::int32_t handle) {
    return ReadText(handle, Xml().GetNodeValueLen, Xml().GetNodeValue);
}

// True for the empty text as well, so a caller that needs actual white space must test for
// emptiness itself, as ChildByName does. Only these four characters count; a form feed is content.
bool OnlyWhiteSpace(const std::string& s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

} // namespace

// The gate in front of the library calls on a handle. The library is required first because Exists
// is itself a call into it.
void Tvql_internal_xmlnode::RequireAttached() const {
    Xml().RequireLibrary();
    // A handle of a closed document names no node any more.
    if (handle == 0 || !Xml().Exists(handle)) throw KError(kNotAttached);
}

// The same test as RequireAttached, but answered as a bool: when the library cannot be bound the
// node simply counts as unattached. The order of the conditions matters, since Exists needs the
// bound library.
bool Tvql_internal_xmlnode::IsAttached() const {
    return handle != 0 && Xml().BindLibrary() && Xml().Exists(handle);
}

// The handle is overwritten, not closed: a document this node held before stays open in the
// library until XMLNodeCloseDocument is called on a node that names it. On failure the handle is 0
// and the error holds the library's text.
void Tvql_internal_xmlnode::ReadFromString(const std::string& text, std::string& error) {
    error.clear();
    Xml().RequireLibrary();
    handle = Xml().ReadDocumentFromString(text.c_str());
    if (handle == 0) error = Xml().GetError();
}

void Tvql_internal_xmlnode::ReadFromFile(const std::string& file, std::string& error) {
    error.clear();
    Xml().RequireLibrary();
    // With an empty file name nothing is read: the handle keeps the value it had and the error
    // stays empty.
    if (file.empty()) return;
    handle = Xml().ReadDocumentFromFile(file.c_str());
    if (handle == 0) error = Xml().GetError();
}

std::int32_t Tvql_internal_xmlnode::Kind() const {
    RequireAttached();
    return Xml().GetNodeType(handle);
}

std::int32_t Tvql_internal_xmlnode::ChildCount() const {
    RequireAttached();
    return Xml().GetNrOfChildren(handle);
}

// Index counts from 0, so 3 children allow 0 to 2. The result is cleared before the checks so that
// an error leaves it unattached; for that reason it must not be the same object as this node,
// whose handle would be lost before it is used.
void Tvql_internal_xmlnode::ChildAt(std::int32_t index, Tvql_internal_xmlnode& out) const {
    out.handle = 0;
    RequireAttached();
    if (index < 0 || index >= Xml().GetNrOfChildren(handle)) throw KError(kInvalidChild);
    out.handle = Xml().GetChild(handle, index);
}

std::string Tvql_internal_xmlnode::Name() const {
    RequireAttached();
    return NameOf(handle);
}

std::string Tvql_internal_xmlnode::Value() const {
    RequireAttached();
    return ValueOf(handle);
}

// In an XML tree the text inside an element is a child node of its own, so this is how the text of
// a simple element is reached. Only child 0 is read: text that follows a nested element is not
// found.
std::string Tvql_internal_xmlnode::FirstChildValue() const {
    RequireAttached();
    if (Xml().GetNrOfChildren(handle) == 0) return {};
    return ValueOf(Xml().GetChild(handle, 0));
}

std::string Tvql_internal_xmlnode::AttributeNames() const {
    RequireAttached();
    std::string names;
    bool first = true;
    const std::int32_t n = Xml().GetNrOfAttributes(handle);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t a = Xml().GetAttribute(handle, i);
        // An attribute without a handle is passed over before the separator is written, so no
        // empty place appears between two tabs. Attributes id and lang give "id", a tab and
        // "lang".
        if (a == 0) continue;
        if (!first) names += '\t';
        names += NameOf(a);
        first = false;
    }
    return names;
}

// Failure shows as handle 0 and leaves root as it was; raising the error is up to the caller. Root
// becomes a second handle into the same document, so closing the document detaches both.
void Tvql_internal_xmlnode::CreateDocument(const std::string& rootName, Tvql_internal_xmlnode& root) {
    Xml().RequireLibrary();
    handle = Xml().CreateDocument(rootName.c_str());
    if (handle != 0) root.handle = Xml().GetDocumentElement(handle);
}

std::string Tvql_internal_xmlnode::ToText() const {
    RequireAttached();
    std::string text = kDeclaration;
    // The lambda captures nothing so that it can be passed as a plain function; the target string
    // travels through the context pointer instead. Pieces are appended by their length, so they
    // need no terminating zero.
    const auto append = [](void* context, const char* piece, std::int32_t length) {
        if (length > 0) static_cast<std::string*>(context)->append(piece, static_cast<std::size_t>(length));
    };
    // On failure the pieces collected so far are dropped with the local string, and the caller
    // never sees half a document.
    if (!Xml().WriteDocument(handle, append, &text)) throw KError(Xml().GetError());
    return text;
}

// Finds a child by exact name, case included where the comparison is made here. A node without
// children raises an error, while an only child of another name leaves the result unattached
// without one, so the result has to be tested.
void Tvql_internal_xmlnode::ChildByName(const std::string& name, Tvql_internal_xmlnode& out) const {
    out.handle = 0;
    RequireAttached();
    const std::string value = ValueOf(handle);
    const std::int32_t count = Xml().GetNrOfChildren(handle);
    if (count == 0) {
        // The node's own value picks the message: a node that is nothing but white space is most
        // likely one a script reached by counting the line breaks between elements as children.
        if (!value.empty() && OnlyWhiteSpace(value))
            throw KError("Node contains no child nodes: whitespace is also considered to be a node.");
        throw KError("Node contains no child nodes!");
    }
    try {
        // An only child is compared here by its name; with two or more children the library does
        // the search.
        if (count == 1) {
            const std::int32_t child = Xml().GetChild(handle, 0);
            if (NameOf(child) == name) out.handle = child;
        } else {
            out.handle = Xml().GetElementByName(handle, name.c_str());
        }
    } catch (const std::exception&) {
        // An exception from either way of searching reaches the script as one message, with the
        // result unattached.
        out.handle = 0;
        throw KError("Child by name: node not found!");
    }
}

// Adds a child below this node; the method is const because the tree changes in the library and
// the handle does not. The kind is named in words and found regardless of case, so the "element"
// and "text" passed by XMLNodeAddChild and XMLNodeAddText match the table.
void Tvql_internal_xmlnode::AddNew(const std::string& name, const std::string& kindName,
                                   const std::string& value, Tvql_internal_xmlnode& out) const {
    out.handle = 0;
    RequireAttached();
    // The codes are those KindName translates back, so the two tables must be changed together.
    // Attribute, code 2, is left out: it is refused here as an invalid type, and attributes are
    // added through XMLNodeAddAttrib.
    static const struct {
        const char* name;
        std::int32_t kind;
    } kinds[] = {{"Element", 1},        {"Text", 3},
                 {"CDATA section", 4},  {"Entity reference", 5},
                 {"Entity", 6},         {"Processing instruction", 7},
                 {"Comment", 8},        {"Document", 9},
                 {"Document type", 10}, {"Document fragment", 11},
                 {"Notation", 12},      {"Declaration", 13}};
    std::int32_t kind = 0;
    for (const auto& k : kinds)
        if (EqualsNoCase(kindName, k.name)) kind = k.kind;
    if (kind == 0) throw KError("Invalid node type " + kindName);
    out.handle = Xml().AddNewNode(handle, kind, name.c_str(), value.c_str());
    // Counted even if no node was made. One count too many costs a repeated scan, one too few
    // would let a stale position be used.
    TreeChanged();
    // A node the library cannot make there (a second root, a name that is no XML name) is an error, not a
    // silently unattached result.
    if (out.handle == 0) throw KError(Xml().GetError());
}

// Index counts from 0 and is not checked here; callers stay below ChildCount.
// XMLNodeNonEmptyChildCount and XMLNodeNonEmptyChild both rely on this test, which keeps the count
// and the numbering in step.
bool Tvql_internal_xmlnode::IsBlankText(std::int32_t index) const {
    RequireAttached();
    const std::int32_t child = Xml().GetChild(handle, index);
    // Only text nodes can be blank. An element or a comment counts even when it is empty.
    if (!EqualsNoCase(KindName(Xml().GetNodeType(child)), "Text")) return false;
    // Long texts always count, as they always have.
    if (Xml().GetNodeValueLen(child) >= 20) return false;
    // Reached by texts of at most 19 characters: a line break with 4 blanks is blank, while 20
    // blanks in a row have already been counted as content. An empty text node is blank too.
    return OnlyWhiteSpace(ValueOf(child));
}

// Tests with IsAttached rather than RequireAttached, so printing an unattached node or a node of a
// closed document gives a text instead of an error.
void Tvql_internal_xmlnode::Print(std::ostream& os) const {
    if (!IsAttached()) {
        os << "Not attached.";
        return;
    }
    os << "Attached. \r\nType: " << KindName(Xml().GetNodeType(handle)) << "\r\nName : " << NameOf(handle)
       << "\r\nValue : " << ValueOf(handle) << "\r\nNr of Children : " << Xml().GetNrOfChildren(handle);
}

const char* Tvql_internal_xmlnode::KindName(std::int32_t kind) {
    static const char* const names[] = {"Element",
                                        "Attribute",
                                        "Text",
                                        "CDATA section",
                                        "Entity reference",
                                        "Entity",
                                        "Processing instruction",
                                        "Comment",
                                        "Document",
                                        "Document type",
                                        "Document fragment",
                                        "Notation",
                                        "Declaration"};
    // Codes start at 1 and the table at 0, so code 8 reads names[7], "Comment". The bound 13 is
    // the length of the table and has to grow with it; 0 and other codes give "Unknown".
    return kind >= 1 && kind <= 13 ? names[kind - 1] : "Unknown";
}

// Takes one white space character at each line edge, not a whole run: a text with two blanks
// before and two after a word keeps one on each side.
std::string Tvql_internal_xmlnode::Trim(const std::string& text) {
    // Perl syntax, where "^" and "$" also match at the line breaks inside the text.
    static const boost::regex edges("^\\s|\\s$");
    // The pattern is compiled at the first call and shared afterwards; matching does not change
    // it.
    return boost::regex_replace(text, edges, "");
}

} // namespace quon

namespace script {

using quon::Tvql_internal_xmlnode;

// Safe to call repeatedly: the first call registers the type, and a thread arriving meanwhile
// waits until that is done, so the type can be looked up right after the return.
void RegisterXmlType() {
    static std::once_flag once;
    std::call_once(
        once, [] { TypeRegistry::Root().Register(std::make_shared<KXMLscriptType>(), 2)->Registered(); });
}

// A node that exists but is unattached raises through ChildCount, so its length is an error and
// not 0.
std::int32_t KXMLscriptType::Length(const void* value) const {
    if (!value) ThrowUndefinedReference();
    return static_cast<const Tvql_internal_xmlnode*>(value)->ChildCount();
}

// Together with ElementType this lets a script index a node by a child's name and get a node back,
// which is what ElementAt carries out.
const KType* KXMLscriptType::IndexType() const {
    return GetType<std::string>();
}

const KType* KXMLscriptType::ElementType() const {
    return GetType<Tvql_internal_xmlnode>();
}

// The cell holds the address of the node's value, so both the cell and what it points to are
// checked before use.
KObject& KXMLscriptType::ElementAt(KObject& result, const KObject& index, void** cell) const {
    if (!index.value || !cell || !*cell) ThrowUndefinedReference();
    const auto& node = *static_cast<const Tvql_internal_xmlnode*>(*cell);
    // The new node belongs to this local owner until the lookup has succeeded; if ChildByName
    // raises, the owner releases it and the result has not been touched.
    OwnedObject child(this);
    node.ChildByName(*static_cast<const std::string*>(index.value),
                     *static_cast<Tvql_internal_xmlnode*>(child.value));
    result.type = this;
    result.value = child.value;
    // Clearing the pointer hands the node over to the result. Without it the local owner would
    // release a value that the result still points to.
    child.value = nullptr;
    return result;
}

std::ostream& KXMLscriptType::PrintValue(std::ostream& os, const void* value) const {
    if (value) static_cast<const Tvql_internal_xmlnode*>(value)->Print(os);
    return os;
}

namespace {

// Registers the type before looking it up, so function objects can be built in any order. NodeType
// does the same for results.
const KType* NodeRef() {
    RegisterXmlType();
    return GetRefType<Tvql_internal_xmlnode>();
}

const KType* NodeType() {
    RegisterXmlType();
    return GetType<Tvql_internal_xmlnode>();
}

// Picks the third category of a function; None leaves it with the two that all XML functions
// share.
enum class Group { Reading, Creating, None };

// Every XML function: its categories, and arguments read by number.
class XmlFunction : public KFunction {
protected:
    XmlFunction(std::string name, std::string help, int flags, Group group)
        : KFunction(std::move(name), std::move(help), flags) {
        if (group == Group::Reading)
            rt::AddCategories(*this, {kCategoryInputOutput, kCategoryXML, kCategoryReading});
        else if (group == Group::Creating)
            rt::AddCategories(*this, {kCategoryInputOutput, kCategoryXML, kCategoryCreating});
        else
            rt::AddCategories(*this, {kCategoryInputOutput, kCategoryXML});
    }
    // Parameters are numbered in the order in which a constructor adds them, and Compute reads
    // them by that number.
    void Node(const char* name, bool writes = false) { AddParameter(NodeRef(), name, writes, true); }
    void Text(const char* name, bool writes = false) {
        AddParameter(GetRefType<std::string>(), name, writes, !writes);
    }
    // The index counts from 0 in the order of declaration. A parameter put in between shifts the
    // indexes in Compute, and the type asked for has to match the declared one.
    static Tvql_internal_xmlnode& N(ArgumentList& a, std::size_t i) {
        return rt::Arg<Tvql_internal_xmlnode>(a, i);
    }
    static std::string& S(ArgumentList& a, std::size_t i) { return rt::Arg<std::string>(a, i); }
    static Tvql_internal_xmlnode& NodeResult(KObject& r) { return rt::Result<Tvql_internal_xmlnode>(r); }
};

// The two reading functions: a text or a file name in, the document node out, the reason in the error.
class XmlReadFunction : public XmlFunction {
protected:
    using Read = void (Tvql_internal_xmlnode::*)(const std::string&, std::string&);
    // The two subclasses differ only in their texts and in the member function they pass; the
    // parameter order, source first and error second, is fixed here and relied on by Compute.
    XmlReadFunction(std::string name, std::string help, const char* source, const char* error, Read read)
        : XmlFunction(std::move(name), std::move(help), 0, Group::Reading), read_(read) {
        SetReturnType(NodeType());
        Text(source);
        Text(error, true);
    }
    // A document that cannot be read raises nothing from here: the result is left unattached and
    // the script finds the reason in its second argument.
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& source = S(a, 0);
        std::string& error = S(a, 1);
        Tvql_internal_xmlnode& r = NodeResult(result);
        (r.*read_)(source, error);
    }

private:
    Read read_;
};

class XML_fromstring : public XmlReadFunction {
public:
    XML_fromstring()
        : XmlReadFunction("XMLNodeReadString", "Reads an XML string", "xmltext", "error",
                          &Tvql_internal_xmlnode::ReadFromString) {}
};

class XML_fromfile : public XmlReadFunction {
public:
    XML_fromfile()
        : XmlReadFunction("XMLNodeReadFile", "Reads an XML file", "filename", "readerror",
                          &Tvql_internal_xmlnode::ReadFromFile) {}
};

class XML_closedocument : public XmlFunction {
public:
    XML_closedocument() : XmlFunction("XMLNodeCloseDocument", "Closes an XML document", 0, Group::None) {
        SetReturnType<int>();
        Node("node", true);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_xmlnode& node = N(a, 0);
        rt::Result<int>(result);
        // Only a document node (kind 9) closes its document; for another node just the variable is
        // detached and the tree stays open. Kind raises for an unattached node, so closing the
        // same variable twice is an error.
        if (node.Kind() == 9) {
            quon::TXMLinterface::Instance().CloseDocument(node.handle);
            // A position remembered inside the closed document must not be taken up again.
            TreeChanged();
        }
        // Only this variable is reset. Others that point into the closed document keep their
        // numbers, and the Exists test is what finds them invalid.
        node.handle = 0;
    }
};

// Answers whether the node is attached; a handle of a closed document is not.
class XML_isvalid : public XmlFunction {
public:
    XML_isvalid()
        : XmlFunction("XMLNodeIsValid", "Checks if a node variable is attached to a valid XML node", 0,
                      Group::Reading) {
        SetReturnType<int>();
        Node("node");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        rt::Result<int>(result) = node.IsAttached() ? 1 : 0;
    }
};

// The reading functions that give a text of the node.
class XmlTextFunction : public XmlFunction {
protected:
    XmlTextFunction(std::string name, std::string help)
        : XmlFunction(std::move(name), std::move(help), 0, Group::Reading) {
        SetReturnType<std::string>();
        Node("node");
    }
    // This name hides the inherited helper that declares a text parameter, so a subclass that
    // needs a further text parameter has to call XmlFunction::Text by its full name.
    virtual std::string Text(const Tvql_internal_xmlnode& node) const = 0;
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        std::string& r = rt::Result<std::string>(result);
        r = Text(node);
    }
};

class XML_getnodetype : public XmlTextFunction {
public:
    XML_getnodetype() : XmlTextFunction("XMLNodeGetType", "Returns the type of an XML node") {}
    std::string Text(const Tvql_internal_xmlnode& n) const override {
        return Tvql_internal_xmlnode::KindName(n.Kind());
    }
};

class XML_getnodename : public XmlTextFunction {
public:
    XML_getnodename() : XmlTextFunction("XMLNodeGetName", "Returns the name of an XML node") {}
    std::string Text(const Tvql_internal_xmlnode& n) const override { return n.Name(); }
};

class XML_getnodevalue : public XmlTextFunction {
public:
    XML_getnodevalue() : XmlTextFunction("XMLNodeGetValue", "Returns the value of an XML node") {}
    // Reads the node's own value, which suits text, comment and attribute nodes; the text inside
    // an element comes from XMLNodeGetText instead.
    std::string Text(const Tvql_internal_xmlnode& n) const override {
        return Tvql_internal_xmlnode::Trim(n.Value());
    }
};

class XML_gettext : public XmlTextFunction {
public:
    XML_gettext() : XmlTextFunction("XMLNodeGetText", "Returns the text content of an XML node") {}
    // Goes by the first child, so an element without children gives the empty text.
    std::string Text(const Tvql_internal_xmlnode& n) const override {
        return Tvql_internal_xmlnode::Trim(n.FirstChildValue());
    }
};

class XML_getattriblist : public XmlTextFunction {
public:
    XML_getattriblist()
        : XmlTextFunction("XMLNodeGetAttribList", "Returns the attributes of an XML node (TAB delimited)") {}
    std::string Text(const Tvql_internal_xmlnode& n) const override { return n.AttributeNames(); }
};

class XML_getchildcount : public XmlFunction {
public:
    XML_getchildcount()
        : XmlFunction("XMLNodeGetChildCount", "Returns number of child XML nodes", 0, Group::Reading) {
        SetReturnType<int>();
        Node("node");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        // Counts white space between elements as children too, unlike XMLNodeNonEmptyChildCount.
        rt::Result<int>(result) = node.ChildCount();
    }
};

class XML_getchildbynr : public XmlFunction {
public:
    XML_getchildbynr() : XmlFunction("XMLNodeGetChildByNr", "Returns a child XML node", 0, Group::Reading) {
        SetReturnType(NodeType());
        Node("node");
        AddParameter(GetType<int>(), "nr");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        const int nr = rt::Arg<int>(a, 1);
        Tvql_internal_xmlnode& r = NodeResult(result);
        // Scripts count from 1. Small numbers are refused before the subtraction, which would
        // overflow for the lowest int, and the attachment test runs first so that an unattached
        // node gets the same message as it would from ChildAt.
        if (nr < 1) {
            r.handle = 0;
            node.RequireAttached();
            throw KError(kInvalidChild);
        }
        node.ChildAt(nr - 1, r);
    }
};

class XML_getchild : public XmlFunction {
public:
    XML_getchild() : XmlFunction("XMLNodeGetChild", "Returns a child XML node", 0, Group::Reading) {
        SetReturnType(NodeType());
        Node("node");
        Text("name");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        const std::string& name = S(a, 1);
        Tvql_internal_xmlnode& r = NodeResult(result);
        node.ChildByName(name, r);
    }
};

class XML_getattrib : public XmlFunction {
public:
    XML_getattrib()
        : XmlFunction("XMLNodeGetAttrib", "Returns the value of an XML node attribute", 0, Group::Reading) {
        SetReturnType<std::string>();
        Node("node");
        Text("name");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        const std::string& name = S(a, 1);
        std::string& r = rt::Result<std::string>(result);
        // Needed because the next library call uses the raw handle and not a checking method of
        // the node.
        node.RequireAttached();
        Tvql_internal_xmlnode attribute;
        attribute.handle = quon::TXMLinterface::Instance().GetAttributeByName(node.handle, name.c_str());
        // A missing attribute and an attribute with an empty value both give the empty text;
        // XMLNodeIsAttribPresent tells them apart.
        r = attribute.handle ? attribute.Value() : std::string();
    }
};

class XML_isattribpresent : public XmlFunction {
public:
    XML_isattribpresent()
        : XmlFunction("XMLNodeIsAttribPresent", "Checks the presence of an XML node attribute", 0,
                      Group::Reading) {
        SetReturnType<int>();
        Node("node");
        Text("name");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        const std::string& name = S(a, 1);
        int& r = rt::Result<int>(result);
        node.RequireAttached();
        r = quon::TXMLinterface::Instance().GetAttributeByName(node.handle, name.c_str()) ? 1 : 0;
    }
};

class XML_createdoc : public XmlFunction {
public:
    XML_createdoc() : XmlFunction("XMLNodeCreateDoc", "Creates a new XML document", 0, Group::Creating) {
        SetReturnType<int>();
        Text("rootname");
        Node("docnode", true);
        Node("rootnode", true);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& root = S(a, 0);
        Tvql_internal_xmlnode& doc = N(a, 1);
        Tvql_internal_xmlnode& rootNode = N(a, 2);
        rt::Result<int>(result);
        doc.CreateDocument(root, rootNode);
        // CreateDocument reports failure only through handle 0, so it is turned into an error
        // here.
        if (doc.handle == 0) throw KError(quon::TXMLinterface::Instance().GetError());
    }
};

class XML_doctostring : public XmlFunction {
public:
    XML_doctostring() : XmlFunction("XMLNodeToString", "Writes an XML node to a string", 0, Group::Creating) {
        SetReturnType<std::string>();
        Node("node");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        rt::Result<std::string>(result) = node.ToText();
    }
};

class XML_doctofile : public XmlFunction {
public:
    explicit XML_doctofile(TrustCheck trust)
        : XmlFunction("XMLNodeToFile", "Writes an XML node to file", 2, Group::Creating),
          trust_(std::move(trust)) {
        SetReturnType<int>();
        Node("node");
        Text("filename");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        const std::string& file = S(a, 1);
        rt::Result<int>(result);
        node.RequireAttached();
        // The permission is asked for after the node is known to be attached and before the
        // library opens the file; any later and the file would already have been written.
        rt::Require(trust_, rt::WriteFileAction(file));
        // A file that could not be written is reported, not passed over.
        if (!quon::TXMLinterface::Instance().WriteDocumentToFile(node.handle, file.c_str()))
            throw KError(quon::TXMLinterface::Instance().GetError());
    }

private:
    TrustCheck trust_;
};

class XML_addnode : public XmlFunction {
public:
    XML_addnode()
        : XmlFunction("XMLNodeAdd", "Adds a new child node (nodetype= 'Element', 'Text', 'Comment')", 2,
                      Group::Creating) {
        SetReturnType(NodeType());
        Node("node");
        Text("name");
        Text("nodetype");
        Text("value");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        const std::string& name = S(a, 1);
        const std::string& kind = S(a, 2);
        const std::string& value = S(a, 3);
        Tvql_internal_xmlnode& r = NodeResult(result);
        node.AddNew(name, kind, value, r);
    }
};

// Insert and replace: both nodes attached; a move the library refuses (a cycle, a second root) raises.
class XmlTreeChange : public XmlFunction {
protected:
    XmlTreeChange(std::string name, std::string help, const char* first, const char* second)
        : XmlFunction(std::move(name), std::move(help), 2, Group::Creating) {
        SetReturnType<int>();
        Node(first);
        Node(second);
    }
    // Answers 0 when the library refuses the change; Compute turns that into an error. The handles
    // come in the order of the parameters: parent and child for an insert, old and new node for a
    // replacement.
    virtual std::int32_t Change(std::int32_t a, std::int32_t b) const = 0;
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& first = N(a, 0);
        const Tvql_internal_xmlnode& second = N(a, 1);
        rt::Result<int>(result);
        first.RequireAttached();
        second.RequireAttached();
        // Counted before the call, so that a change which is refused or stops with an exception
        // has been counted as well.
        TreeChanged();
        if (!Change(first.handle, second.handle)) throw KError(quon::TXMLinterface::Instance().GetError());
    }
};

class XML_insertnode : public XmlTreeChange {
public:
    XML_insertnode()
        : XmlTreeChange("XMLNodeInsert", "Inserts a new child node", "parentnode", "childnode") {}
    std::int32_t Change(std::int32_t a, std::int32_t b) const override {
        return quon::TXMLinterface::Instance().AddNode(a, b);
    }
};

class XML_replacenode : public XmlTreeChange {
public:
    XML_replacenode()
        : XmlTreeChange("XMLNodeReplace", "Replaces a node with a new content", "oldnode", "newnode") {}
    std::int32_t Change(std::int32_t a, std::int32_t b) const override {
        return quon::TXMLinterface::Instance().ReplaceNode(a, b);
    }
};

class XML_addchild : public XmlFunction {
public:
    XML_addchild() : XmlFunction("XMLNodeAddChild", "Adds a new child node", 2, Group::Creating) {
        SetReturnType(NodeType());
        Node("node");
        Text("name");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        const std::string& name = S(a, 1);
        Tvql_internal_xmlnode& r = NodeResult(result);
        // An element gets no value of its own; its text is added as a child with XMLNodeAddText.
        node.AddNew(name, "element", "", r);
    }
};

class XML_addtext : public XmlFunction {
public:
    XML_addtext() : XmlFunction("XMLNodeAddText", "Adds text to a node", 2, Group::Creating) {
        SetReturnType(NodeType());
        Node("node");
        Text("text");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        const std::string& text = S(a, 1);
        Tvql_internal_xmlnode& r = NodeResult(result);
        // A text node carries no name, so the name is empty and the text goes in as the value.
        node.AddNew("", "text", text, r);
    }
};

class XML_addattribute : public XmlFunction {
public:
    XML_addattribute() : XmlFunction("XMLNodeAddAttrib", "Adds a new node attribute", 2, Group::Creating) {
        SetReturnType<int>();
        Node("node");
        Text("name");
        Text("value");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        const std::string& name = S(a, 1);
        const std::string& value = S(a, 2);
        rt::Result<int>(result);
        node.RequireAttached();
        // An attribute does not move any child, but it is counted like other changes; the cost is
        // one scan from the start.
        TreeChanged();
        if (!quon::TXMLinterface::Instance().AddAttribute(node.handle, name.c_str(), value.c_str()))
            throw KError(quon::TXMLinterface::Instance().GetError());
    }
};

class XML_NonEmptycount : public XmlFunction {
public:
    XML_NonEmptycount()
        : XmlFunction("XMLNodeNonEmptyChildCount", "Returns number of non-empty XML child nodes", 0,
                      Group::Reading) {
        SetReturnType<int>();
        Node("node");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        int& r = rt::Result<int>(result);
        int n = 0;
        const std::int32_t count = node.ChildCount();
        // With the children line break, element, line break, element, line break the answer is 2,
        // and 1 and 2 are the numbers XMLNodeNonEmptyChild then accepts.
        for (std::int32_t i = 0; i < count; ++i)
            if (!node.IsBlankText(i)) ++n;
        r = n;
    }
};

class XML_getNonEmptyChild : public XmlFunction {
public:
    XML_getNonEmptyChild()
        : XmlFunction("XMLNodeNonEmptyChild", "Returns non-empty XML child node with number i", 0,
                      Group::Reading) {
        SetReturnType(NodeType());
        Node("node");
        AddParameter(GetType<int>(), "nr");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Tvql_internal_xmlnode& node = N(a, 0);
        const int nr = rt::Arg<int>(a, 1);
        Tvql_internal_xmlnode& r = NodeResult(result);
        r.handle = 0;
        // Raises for an unattached node before the remembered position is looked at, so the handle
        // compared below is a live one.
        const std::int32_t count = node.ChildCount();
        // Scripts ask for 1, 2, 3, ...: the scan goes on from the last answer while no tree has changed.
        thread_local Position last;
        // Read once, before the scan: if another thread changes a tree meanwhile, the position
        // stored below carries the older number and is not used again.
        const std::uint64_t changes = treeChanges.load(std::memory_order_relaxed);
        std::int32_t i = 0;
        int seen = 0;
        // The position helps only for the same parent, an unchanged count and a number not below
        // the last one, since the scan runs forwards only. A last number of 0 means that nothing
        // has been stored yet.
        if (last.parent == node.handle && last.changes == changes && last.nr <= nr && last.nr > 0) {
            i = last.index;
            // The scan restarts on the child found last, which is counted once more, hence one
            // less. With elements at 1 and 3 between blanks, asking for 1 stores index 1; asking
            // for 2 starts there with 0 seen, counts that element as 1 and finds index 3 as 2.
            seen = last.nr - 1;
        }
        for (; i < count; ++i) {
            if (node.IsBlankText(i)) continue;
            if (++seen == nr) {
                node.ChildAt(i, r);
                // Stored only on success, so a failed search leaves the earlier position usable.
                last = {node.handle, changes, nr, i};
                return;
            }
        }
        // Reached when the number is larger than the count of non-blank children, and also for 0
        // or less, which the running count never equals.
        throw KError(kInvalidChild);
    }

private:
    // The number counts non-blank children from 1, the index counts all children from 0. Each
    // thread has its own position, so no lock is needed.
    struct Position {
        std::int32_t parent = 0;
        std::uint64_t changes = 0;
        int nr = 0;
        std::int32_t index = 0;
    };
};

} // namespace

// Building the first function already registers the node type, through NodeType in its
// constructor. The trust check goes to XMLNodeToFile, which keeps its own copy.
void RegisterXmlFunctions(FunctionTable& t, const TrustCheck& trust) {
    t.Add(std::make_shared<XML_fromstring>());
    t.Add(std::make_shared<XML_fromfile>());
    t.Add(std::make_shared<XML_closedocument>());
    t.Add(std::make_shared<XML_isvalid>());
    t.Add(std::make_shared<XML_getnodetype>());
    t.Add(std::make_shared<XML_getnodename>());
    t.Add(std::make_shared<XML_getnodevalue>());
    t.Add(std::make_shared<XML_getchildcount>());
    t.Add(std::make_shared<XML_getchildbynr>());
    t.Add(std::make_shared<XML_getchild>());
    t.Add(std::make_shared<XML_gettext>());
    t.Add(std::make_shared<XML_getattriblist>());
    t.Add(std::make_shared<XML_getattrib>());
    t.Add(std::make_shared<XML_isattribpresent>());
    t.Add(std::make_shared<XML_createdoc>());
    t.Add(std::make_shared<XML_doctostring>());
    t.Add(std::make_shared<XML_doctofile>(trust));
    t.Add(std::make_shared<XML_addnode>());
    t.Add(std::make_shared<XML_insertnode>());
    t.Add(std::make_shared<XML_replacenode>());
    t.Add(std::make_shared<XML_addchild>());
    t.Add(std::make_shared<XML_addtext>());
    t.Add(std::make_shared<XML_addattribute>());
    t.Add(std::make_shared<XML_NonEmptycount>());
    t.Add(std::make_shared<XML_getNonEmptyChild>());
}

} // namespace script
