// The XML document library of the scripts, over libxml2: documents and their nodes behind integer handles.
//
// Every handle names a live node: a node gets its handle when first given out, and every handle of a
// document is dropped before the document is freed, so a stale handle reads as "no node" instead of freed
// memory. Documents are parsed without a name dictionary, so nodes can move between documents, and
// without network access or external entities.
#include "platform/xml/tarvex_xml.h"

#include <fcntl.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

thread_local std::string lastError;

int32_t Fail(const std::string& text) {
    lastError = text;
    return 0;
}

// Nothing is ever fetched on behalf of a document: no DTD, no external entity, no network.
xmlParserInputPtr RefuseExternal(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

struct Library {
    std::mutex mutex;
    std::unordered_map<int32_t, xmlNodePtr> byHandle;
    std::unordered_map<xmlNodePtr, int32_t> byNode;
    std::unordered_set<xmlDocPtr> documents;
    // Nodes taken out of their tree by a replacement and not put anywhere since: each is the root of a tree
    // that no document owns, so it is held here exactly once and freed when its document closes. A node
    // leaves the set the moment it gets a parent again.
    std::unordered_set<xmlNodePtr> detached;
    int32_t next = 1;
    // Per parent, the child count and the last child reached by index, so that walking the children in
    // order costs one step each, also while the walk looks into each child. Dropped on every change.
    struct Cursor {
        int32_t count = -1;
        int32_t index = -1;
        xmlNodePtr node = nullptr;
    };
    std::unordered_map<xmlNodePtr, Cursor> cursors;
    // The same for the attributes of an element.
    std::unordered_map<xmlNodePtr, Cursor> attributeCursors;

    Cursor& CursorOf(xmlNodePtr parent) {
        if (cursors.size() > 4096) cursors.clear();
        return cursors[parent];
    }
    Cursor& AttributeCursorOf(xmlNodePtr element) {
        if (attributeCursors.size() > 4096) attributeCursors.clear();
        return attributeCursors[element];
    }

    Library() {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternal);
    }

    xmlNodePtr Node(int32_t handle) const {
        if (handle <= 0) return nullptr;
        const auto found = byHandle.find(handle);
        return found == byHandle.end() ? nullptr : found->second;
    }
    int32_t Handle(xmlNodePtr node) {
        if (!node) return 0;
        if (const auto found = byNode.find(node); found != byNode.end()) return found->second;
        if (next == INT32_MAX) return Fail("too many XML nodes in use");
        const int32_t h = next++;
        byHandle.emplace(h, node);
        byNode.emplace(node, h);
        return h;
    }
    void Changed() {
        cursors.clear();
        attributeCursors.clear();
    }
    void Forget(xmlNodePtr node) {
        if (const auto found = byNode.find(node); found != byNode.end()) {
            byHandle.erase(found->second);
            byNode.erase(found);
        }
    }
    void ForgetTree(xmlNodePtr node) {
        for (xmlNodePtr c = node->children; c && node->type != XML_ENTITY_REF_NODE; c = c->next)
            ForgetTree(c);
        if (node->type == XML_ELEMENT_NODE)
            for (xmlAttrPtr a = node->properties; a; a = a->next)
                ForgetTree(reinterpret_cast<xmlNodePtr>(a));
        Forget(node);
    }
    int32_t AddDocument(xmlDocPtr doc) {
        documents.insert(doc);
        const int32_t h = Handle(reinterpret_cast<xmlNodePtr>(doc));
        if (!h) {
            documents.erase(doc);
            xmlFreeDoc(doc);
        }
        return h;
    }
};

Library& Lib() {
    static Library* library = new Library();
    return *library;
}

// Children as scripts see them: an entity reference shows none (its children belong to the entity).
xmlNodePtr FirstChild(xmlNodePtr node) {
    if (node->type == XML_ENTITY_REF_NODE) return nullptr;
    return node->children;
}

int32_t KindOf(xmlNodePtr node) {
    switch (node->type) {
    case XML_HTML_DOCUMENT_NODE:
        return 9;
    case XML_DTD_NODE:
        return 10;
    case XML_ENTITY_DECL:
        return 6;
    case XML_ELEMENT_DECL:
    case XML_ATTRIBUTE_DECL:
    case XML_NAMESPACE_DECL:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END:
        return 13;
    default:
        return static_cast<int32_t>(node->type);
    }
}

std::string QualifiedName(xmlNodePtr node) {
    std::string name;
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns &&
        node->ns->prefix) {
        name = reinterpret_cast<const char*>(node->ns->prefix);
        name += ':';
    }
    if (node->name) name += reinterpret_cast<const char*>(node->name);
    return name;
}

std::string NameOf(xmlNodePtr node) {
    switch (node->type) {
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return "#document";
    case XML_DOCUMENT_FRAG_NODE:
        return "#document-fragment";
    default:
        return QualifiedName(node);
    }
}

std::string ValueOf(xmlNodePtr node) {
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ATTRIBUTE_NODE: {
        xmlChar* content = xmlNodeGetContent(node);
        std::string value = content ? reinterpret_cast<const char*>(content) : "";
        xmlFree(content);
        return value;
    }
    default:
        return {};
    }
}

void CopyOut(const std::string& text, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

int32_t Length(const std::string& text) {
    return static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX - 1));
}

bool IsDocument(xmlNodePtr node) {
    return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

bool IsAncestorOrSelf(xmlNodePtr candidate, xmlNodePtr node) {
    for (xmlNodePtr n = node; n; n = n->parent)
        if (n == candidate) return true;
    return false;
}

bool HasRootElement(xmlNodePtr document) {
    for (xmlNodePtr c = document->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return true;
    return false;
}

// Why a node may not go under a parent; empty when it may.
std::string RefusalToAdd(xmlNodePtr parent, xmlNodePtr child) {
    if (IsDocument(child) || child->type == XML_ATTRIBUTE_NODE)
        return "a document or an attribute cannot become a child node";
    if (parent->type != XML_ELEMENT_NODE && !IsDocument(parent) && parent->type != XML_DOCUMENT_FRAG_NODE)
        return "only elements and documents take child nodes";
    if (IsAncestorOrSelf(child, parent))
        return "a node cannot become a child of itself or of its descendants";
    if (IsDocument(parent)) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
            child->type == XML_ENTITY_REF_NODE)
            return "text cannot stand outside the root element";
        if (child->type == XML_ELEMENT_NODE && HasRootElement(parent))
            return "a document has one root element";
    }
    return {};
}

// Appends without merging text nodes: libxml2 would merge a text node into its neighbour and free it,
// leaving its handle dangling.
void LinkLast(xmlNodePtr parent, xmlNodePtr child) {
    xmlUnlinkNode(child);
    xmlDocPtr doc = IsDocument(parent) ? reinterpret_cast<xmlDocPtr>(parent) : parent->doc;
    if (child->doc != doc) xmlSetTreeDoc(child, doc);
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last)
        parent->last->next = child;
    else
        parent->children = child;
    parent->last = child;
}

std::string ParseError(xmlParserCtxtPtr ctxt) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    if (!e || !e->message) return "The XML text could not be read.";
    std::string text = e->message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (e->line > 0) text = "Line " + std::to_string(e->line) + ": " + text;
    return text;
}

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// libxml2 checks each attribute of a start tag against all before it, so a tag with 100,000 attributes takes
// half a minute. No document of ours comes near this many.
constexpr std::size_t kMaxAttributes = 10000;

// The most attributes of one start tag, counted in one pass over the text: the equals signs of a tag outside
// its quoted values. Comments, CDATA sections, processing instructions and declarations are skipped.
std::size_t MostAttributesOfATag(const std::string& text) {
    const std::size_t n = text.size();
    std::size_t most = 0;
    std::size_t i = 0;
    auto skipPast = [&](const char* end) {
        const std::size_t at = text.find(end, i);
        i = at == std::string::npos ? n : at + std::strlen(end);
    };
    while (i < n) {
        const std::size_t lt = text.find('<', i);
        if (lt == std::string::npos) break;
        i = lt + 1;
        if (text.compare(i, 3, "!--") == 0) {
            i += 3;
            skipPast("-->");
        } else if (text.compare(i, 8, "![CDATA[") == 0) {
            i += 8;
            skipPast("]]>");
        } else if (i < n && text[i] == '?') {
            skipPast("?>");
        } else if (i < n && (text[i] == '!' || text[i] == '/')) {
            // A declaration (with its internal subset in brackets) or an end tag.
            int depth = 0;
            char quote = 0;
            for (; i < n; ++i) {
                const char c = text[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++depth;
                } else if (c == ']') {
                    --depth;
                } else if (c == '>' && depth <= 0) {
                    ++i;
                    break;
                }
            }
        } else {
            std::size_t count = 0;
            char quote = 0;
            for (; i < n; ++i) {
                const char c = text[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    ++count;
                } else if (c == '>') {
                    ++i;
                    break;
                }
            }
            most = std::max(most, count);
        }
    }
    return most;
}

std::string TooManyAttributesText() {
    return "An element of the XML text has more than " + std::to_string(kMaxAttributes) + " attributes.";
}

// What the text itself does not show: attributes that the document type adds to a tag by default, and tags
// that an entity brings in where it is referred to. Both are counted as the parser declares them, so a
// document that would build an element of too many attributes is stopped before any of it is built.
//
// The parser also checks each attribute of a tag against all before it, defaulted ones included, so a few
// thousand defaults on an element used a hundred thousand times take hours. That work is counted per tag
// and bounded by the size of the text: no document of ours comes near the bound.
struct ParseGuard {
    std::string refusal;
    std::unordered_map<std::string, std::size_t> defaultsOfElement;
    double work = 0;
    double mostWork = 0;
};
constexpr double kWorkAllowed = 2.5e8;
constexpr double kWorkPerByte = 64;

// The guard of the parse running on this thread; the parser's callbacks find it here.
thread_local ParseGuard* currentGuard = nullptr;

void Refuse(xmlParserCtxtPtr ctxt, const std::string& text) {
    if (currentGuard->refusal.empty()) currentGuard->refusal = text;
    ctxt->wellFormed = 0;
    xmlStopParser(ctxt);
}

void GuardedEntityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicId,
                       const xmlChar* systemId, xmlChar* content) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(context);
    // The replacement text, character references already decoded, is what a reference to it parses.
    if (content && MostAttributesOfATag(reinterpret_cast<const char*>(content)) > kMaxAttributes) {
        Refuse(ctxt, TooManyAttributesText());
        return;
    }
    xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
}

void GuardedAttributeDecl(void* context, const xmlChar* element, const xmlChar* name, int type, int def,
                          const xmlChar* defaultValue, xmlEnumerationPtr tree) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(context);
    if (defaultValue && def != XML_ATTRIBUTE_IMPLIED && def != XML_ATTRIBUTE_REQUIRED && element &&
        ++currentGuard->defaultsOfElement[reinterpret_cast<const char*>(element)] > kMaxAttributes) {
        xmlFreeEnumeration(tree);
        Refuse(ctxt, TooManyAttributesText());
        return;
    }
    xmlSAX2AttributeDecl(context, element, name, type, def, defaultValue, tree);
}

void GuardedStartElement(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                         int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                         const xmlChar** attributes) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(context);
    const double n = static_cast<double>(attributeCount) + namespaceCount;
    currentGuard->work += n * n / 2 + n + 1;
    if (!currentGuard->refusal.empty() || currentGuard->work > currentGuard->mostWork) {
        Refuse(ctxt, "The elements of the XML text have too many attributes to be read.");
        return;
    }
    xmlSAX2StartElementNs(context, name, prefix, uri, namespaceCount, namespaces, attributeCount, defaulted,
                          attributes);
}

int32_t Parse(const std::string& bytes, const char* encoding) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return Fail("The XML text is too large.");
    if (MostAttributesOfATag(bytes) > kMaxAttributes) return Fail(TooManyAttributesText());
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return Fail("Out of memory.");
    ParseGuard guard;
    guard.mostWork = kWorkAllowed + kWorkPerByte * static_cast<double>(bytes.size());
    currentGuard = &guard;
    ctxt->sax->entityDecl = GuardedEntityDecl;
    ctxt->sax->attributeDecl = GuardedAttributeDecl;
    ctxt->sax->startElementNs = GuardedStartElement;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, encoding,
                                      kParseOptions);
    currentGuard = nullptr;
    if (!guard.refusal.empty()) {
        xmlFreeDoc(doc);
        doc = nullptr;
        lastError = guard.refusal;
    } else if (!doc) {
        lastError = ParseError(ctxt);
    }
    xmlFreeParserCtxt(ctxt);
    if (!doc) return 0;
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    return lib.AddDocument(doc);
}

struct WriteTarget {
    TarvexXmlWrite write;
    void* context;
};

int WriteOut(void* context, const char* buffer, int len) {
    auto* target = static_cast<WriteTarget*>(context);
    target->write(target->context, buffer, len);
    return len;
}

int CloseOut(void*) {
    return 0;
}

// Serialises the node (a document without its declaration) into a save context; false on a failure.
bool Save(xmlSaveCtxtPtr save, xmlNodePtr node) {
    long written = 0;
    if (IsDocument(node)) {
        for (xmlNodePtr c = node->children; c && written >= 0; c = c->next)
            written = xmlSaveTree(save, c);
    } else {
        written = xmlSaveTree(save, node);
    }
    return written >= 0;
}

// A text of a node (its name or value): its length, or a copy of it into a buffer of size bytes.
int32_t TextLength(int32_t handle, std::string (*text)(xmlNodePtr)) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    return node ? Length(text(node)) : 0;
}

void CopyText(int32_t handle, std::string (*text)(xmlNodePtr), char* buffer, int32_t size) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    CopyOut(node ? text(node) : std::string(), buffer, size);
}

} // namespace

extern "C" {

int32_t ReadDocumentFromFile(const char* file) {
    lastError.clear();
    if (!file || !*file) return Fail("No file name was given.");
    // A device or a pipe could be read forever.
    struct stat info {};
    if (::stat(file, &info) == 0 && !S_ISREG(info.st_mode))
        return Fail(std::string("The file ") + file + " is no regular file.");
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail(std::string("The file ") + file + " cannot be opened: " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(std::string("The file ") + file + " cannot be read.");
    // A file says its own encoding in its declaration.
    return Parse(bytes, nullptr);
}

int32_t ReadDocumentFromString(const char* text) {
    lastError.clear();
    if (!text) return Fail("No XML text was given.");
    return Parse(text, "UTF-8");
}

const char* GetError(void) {
    return lastError.c_str();
}

int32_t GetNodeType(int32_t handle) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    return node ? KindOf(node) : 0;
}

int32_t GetNodeNameLen(int32_t handle) {
    return TextLength(handle, NameOf);
}

void GetNodeName(int32_t handle, char* buffer, int32_t size) {
    CopyText(handle, NameOf, buffer, size);
}

int32_t GetNodeValueLen(int32_t handle) {
    return TextLength(handle, ValueOf);
}

void GetNodeValue(int32_t handle, char* buffer, int32_t size) {
    CopyText(handle, ValueOf, buffer, size);
}

int32_t GetNrOfChildren(int32_t handle) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    if (!node) return 0;
    Library::Cursor& cursor = lib.CursorOf(node);
    if (cursor.count >= 0) return cursor.count;
    int32_t n = 0;
    for (xmlNodePtr c = FirstChild(node); c && n < INT32_MAX; c = c->next)
        ++n;
    cursor.count = n;
    return n;
}

int32_t GetChild(int32_t handle, int32_t index) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    if (!node || index < 0) return 0;
    Library::Cursor& cursor = lib.CursorOf(node);
    xmlNodePtr c = FirstChild(node);
    int32_t i = 0;
    if (cursor.node && cursor.index <= index) {
        c = cursor.node;
        i = cursor.index;
    }
    for (; c && i < index; ++i)
        c = c->next;
    if (!c) return 0;
    cursor.index = index;
    cursor.node = c;
    return lib.Handle(c);
}

int32_t GetElementByName(int32_t handle, const char* name) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    if (!node || !name) return 0;
    for (xmlNodePtr c = FirstChild(node); c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && QualifiedName(c) == name) return lib.Handle(c);
    return 0;
}

int32_t GetNrOfAttributes(int32_t handle) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    if (!node || node->type != XML_ELEMENT_NODE) return 0;
    Library::Cursor& cursor = lib.AttributeCursorOf(node);
    if (cursor.count >= 0) return cursor.count;
    int32_t n = 0;
    for (xmlAttrPtr a = node->properties; a && n < INT32_MAX; a = a->next)
        ++n;
    cursor.count = n;
    return n;
}

int32_t GetAttribute(int32_t handle, int32_t index) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    if (!node || node->type != XML_ELEMENT_NODE || index < 0) return 0;
    // Listing the attributes in order costs one step each, as for the children.
    Library::Cursor& cursor = lib.AttributeCursorOf(node);
    xmlAttrPtr a = node->properties;
    int32_t i = 0;
    if (cursor.node && cursor.index <= index) {
        a = reinterpret_cast<xmlAttrPtr>(cursor.node);
        i = cursor.index;
    }
    for (; a && i < index; ++i)
        a = a->next;
    if (!a) return 0;
    cursor.index = index;
    cursor.node = reinterpret_cast<xmlNodePtr>(a);
    return lib.Handle(cursor.node);
}

int32_t GetAttributeByName(int32_t handle, const char* name) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    if (!node || node->type != XML_ELEMENT_NODE || !name) return 0;
    for (xmlAttrPtr a = node->properties; a; a = a->next)
        if (QualifiedName(reinterpret_cast<xmlNodePtr>(a)) == name)
            return lib.Handle(reinterpret_cast<xmlNodePtr>(a));
    return 0;
}

int32_t CreateDocument(const char* rootName) {
    lastError.clear();
    if (!rootName || xmlValidateName(reinterpret_cast<const xmlChar*>(rootName), 0) != 0)
        return Fail(std::string("\"") + (rootName ? rootName : "") + "\" is no XML name.");
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!doc) return Fail("Out of memory.");
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>(rootName), nullptr);
    if (!root) {
        xmlFreeDoc(doc);
        return Fail("Out of memory.");
    }
    xmlDocSetRootElement(doc, root);
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    return lib.AddDocument(doc);
}

int32_t GetDocumentElement(int32_t handle) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    if (!node || !IsDocument(node)) return 0;
    return lib.Handle(xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(node)));
}

int32_t AddNewNode(int32_t parentHandle, int32_t kind, const char* name, const char* value) {
    lastError.clear();
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr parent = lib.Node(parentHandle);
    if (!parent) return Fail("The parent node does not exist.");
    const auto* n = reinterpret_cast<const xmlChar*>(name ? name : "");
    const auto* v = reinterpret_cast<const xmlChar*>(value ? value : "");
    xmlDocPtr doc = IsDocument(parent) ? reinterpret_cast<xmlDocPtr>(parent) : parent->doc;
    const bool named = kind == 1 || kind == 5 || kind == 7;
    if (named && xmlValidateName(n, 0) != 0)
        return Fail(std::string("\"") + (name ? name : "") + "\" is no XML name.");
    xmlNodePtr node = nullptr;
    switch (kind) {
    case 1:
        node = xmlNewDocNode(doc, nullptr, n, nullptr);
        if (node && *v) LinkLast(node, xmlNewDocText(doc, v));
        break;
    case 3:
        node = xmlNewDocText(doc, v);
        break;
    case 4:
        node = xmlNewCDataBlock(doc, v, static_cast<int>(std::strlen(reinterpret_cast<const char*>(v))));
        break;
    case 5:
        node = xmlNewReference(doc, n);
        break;
    case 7:
        node = xmlNewDocPI(doc, n, v);
        break;
    case 8:
        node = xmlNewDocComment(doc, v);
        break;
    default:
        return Fail("A node of kind " + std::to_string(kind) + " cannot be added.");
    }
    if (!node) return Fail("Out of memory.");
    if (const std::string refused = RefusalToAdd(parent, node); !refused.empty()) {
        xmlFreeNode(node);
        return Fail(refused);
    }
    LinkLast(parent, node);
    lib.Changed();
    return lib.Handle(node);
}

int32_t AddNode(int32_t parentHandle, int32_t childHandle) {
    lastError.clear();
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr parent = lib.Node(parentHandle);
    xmlNodePtr child = lib.Node(childHandle);
    if (!parent || !child) return Fail("The node does not exist.");
    if (const std::string refused = RefusalToAdd(parent, child); !refused.empty()) return Fail(refused);
    LinkLast(parent, child);
    lib.detached.erase(child);
    lib.Changed();
    return 1;
}

int32_t ReplaceNode(int32_t oldHandle, int32_t newHandle) {
    lastError.clear();
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr old = lib.Node(oldHandle);
    xmlNodePtr node = lib.Node(newHandle);
    if (!old || !node) return Fail("The node does not exist.");
    if (old == node) return 1;
    if (!old->parent) return Fail("A node without a parent cannot be replaced.");
    if (old->type == XML_ATTRIBUTE_NODE || IsDocument(old)) return Fail("Only child nodes can be replaced.");
    if (const std::string refused = RefusalToAdd(old->parent, node); !refused.empty()) {
        // A root element may be replaced by another element: the document then still has one.
        const bool rootSwap = IsDocument(old->parent) && old->type == XML_ELEMENT_NODE &&
                              node->type == XML_ELEMENT_NODE && !IsAncestorOrSelf(node, old->parent);
        if (!rootSwap) return Fail(refused);
    }
    xmlUnlinkNode(node);
    xmlDocPtr doc = old->doc;
    if (node->doc != doc) xmlSetTreeDoc(node, doc);
    xmlReplaceNode(old, node);
    lib.detached.erase(node);
    lib.detached.insert(old);
    lib.Changed();
    return 1;
}

int32_t AddAttribute(int32_t handle, const char* name, const char* value) {
    lastError.clear();
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    if (!node || node->type != XML_ELEMENT_NODE) return Fail("Only elements have attributes.");
    const auto* n = reinterpret_cast<const xmlChar*>(name ? name : "");
    if (xmlValidateName(n, 0) != 0)
        return Fail(std::string("\"") + (name ? name : "") + "\" is no XML name.");
    // Setting an existing attribute frees its old text nodes.
    if (xmlAttrPtr existing = xmlHasProp(node, n))
        for (xmlNodePtr c = existing->children; c; c = c->next)
            lib.ForgetTree(c);
    if (!xmlSetProp(node, n, reinterpret_cast<const xmlChar*>(value ? value : "")))
        return Fail("Out of memory.");
    lib.Changed();
    return 1;
}

int32_t CloseDocument(int32_t handle) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    if (!node || !IsDocument(node)) return Fail("The node is no open document.");
    xmlDocPtr doc = reinterpret_cast<xmlDocPtr>(node);
    for (auto it = lib.byHandle.begin(); it != lib.byHandle.end();) {
        if (it->second->doc == doc) {
            lib.byNode.erase(it->second);
            it = lib.byHandle.erase(it);
        } else {
            ++it;
        }
    }
    // Gather first: freeing while walking the set would read nodes already freed.
    std::vector<xmlNodePtr> orphans;
    for (auto it = lib.detached.begin(); it != lib.detached.end();) {
        if ((*it)->doc == doc) {
            orphans.push_back(*it);
            it = lib.detached.erase(it);
        } else {
            ++it;
        }
    }
    for (xmlNodePtr d : orphans)
        xmlFreeNode(d);
    lib.documents.erase(doc);
    lib.Changed();
    xmlFreeDoc(doc);
    return 1;
}

int32_t WriteDocument(int32_t handle, TarvexXmlWrite write, void* context) {
    lastError.clear();
    if (!write) return Fail("No output was given.");
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    if (!node) return Fail("The node does not exist.");
    WriteTarget target{write, context};
    xmlSaveCtxtPtr save = xmlSaveToIO(WriteOut, CloseOut, &target, "ASCII", XML_SAVE_NO_DECL);
    if (!save) return Fail("The XML text cannot be written.");
    const bool ok = Save(save, node);
    if (xmlSaveClose(save) < 0 || !ok) return Fail("The XML text cannot be written.");
    return 1;
}

int32_t WriteDocumentToFile(int32_t handle, const char* file) {
    lastError.clear();
    if (!file || !*file) return Fail("No file name was given.");
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    xmlNodePtr node = lib.Node(handle);
    if (!node) return Fail("The node does not exist.");
    // The rename would put the document in place of a pipe, a device or a folder of that name.
    struct stat target {};
    if (::stat(file, &target) == 0 && !S_ISREG(target.st_mode))
        return Fail(std::string("The file ") + file + " cannot be written: it is not a regular file.");
    std::string temp = std::string(file) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return Fail(std::string("The file ") + file + " cannot be written: " + std::strerror(errno));
    // The new file gets the old one's permissions, or those a new file would get.
    struct stat old {};
    if (::stat(file, &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    static const char declaration[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    bool ok =
        ::write(fd, declaration, sizeof declaration - 1) == static_cast<ssize_t>(sizeof declaration - 1);
    if (ok) {
        xmlSaveCtxtPtr save = xmlSaveToFd(fd, "ISO-8859-1", XML_SAVE_NO_DECL);
        ok = save && Save(save, node);
        if (save && xmlSaveClose(save) < 0) ok = false;
        ok = ok && ::write(fd, "\n", 1) == 1;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), file) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temp.c_str());
        return Fail(std::string("The file ") + file + " cannot be written: " + reason);
    }
    return 1;
}

int32_t Exists(int32_t handle) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    return lib.Node(handle) ? 1 : 0;
}

} // extern "C"
