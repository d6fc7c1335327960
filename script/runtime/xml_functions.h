// The script type XMLNODE and its 25 functions: XML documents read, walked, built and written.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "script/core/function_table.h"
#include "script/core/type_templates.h"
#include "script/runtime/runtime_function.h"

namespace quon {

// A handle to one node of a document of the XML library; 0 means not attached. Copies name the same node.
class Tvql_internal_xmlnode {
public:
    std::int32_t handle = 0;

    // The library bound ("Failed to load XML.DLL") and the handle naming a node of an open document
    // ("Node not attached!").
    void RequireAttached() const;
    // Attached to a node of an open document; no error.
    bool IsAttached() const;

    // The error text becomes "" or the library's reason; the value gets the document node (0 on failure).
    void ReadFromString(const std::string& text, std::string& error);
    // An empty file name reads nothing and leaves the value as it was.
    void ReadFromFile(const std::string& file, std::string& error);
    std::int32_t Kind() const;
    std::int32_t ChildCount() const;
    // Index from 0; "Invalid XML child node number" outside the children.
    void ChildAt(std::int32_t index, Tvql_internal_xmlnode& out) const;
    std::string Name() const;
    std::string Value() const;
    std::string FirstChildValue() const;
    std::string AttributeNames() const;
    void CreateDocument(const std::string& rootName, Tvql_internal_xmlnode& root);
    // The ISO-8859-1 declaration line and the node's markup.
    std::string ToText() const;
    void ChildByName(const std::string& name, Tvql_internal_xmlnode& out) const;
    void AddNew(const std::string& name, const std::string& kindName, const std::string& value,
                Tvql_internal_xmlnode& out) const;
    // A Text child whose value is only white space.
    bool IsBlankText(std::int32_t index) const;

    void Print(std::ostream& os) const;

    static const char* KindName(std::int32_t kind);
    // One white-space character off the start and the end of the text and of each of its lines.
    static std::string Trim(const std::string& text);
};

} // namespace quon

namespace script {

class KXMLscriptType : public KConcreteType<quon::Tvql_internal_xmlnode> {
public:
    const char* TypeName() const override { return "XMLNODE"; }
    bool HasLength() const override { return true; }
    std::int32_t Length(const void* value) const override;
    const KType* IndexType() const override;
    const KType* ElementType() const override;
    KObject& ElementAt(KObject& result, const KObject& index, void** cell) const override;
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

void RegisterXmlType();

// "XMLNodeReadString" to "XMLNodeNonEmptyChild", the object functions' XML block.
void RegisterXmlFunctions(FunctionTable& table, const TrustCheck& trust);

} // namespace script
