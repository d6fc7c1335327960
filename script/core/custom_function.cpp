// User-defined functions: parameter flags from the body, calls, the definition text and the stored form.
#include "script/core/custom_function.h"

#include <algorithm>
#include <ostream>

#include "foundation/progress_link.h"
#include "foundation/string_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/error.h"
#include "script/core/function_parser.h"
#include "script/core/measurement_type.h"
#include "script/core/statements.h"

namespace script {

namespace {

// Writes one "[]" per dimension, so a Dimension() of 2 gives "[][]". PrintDefinition passes false
// because it has already put the star in its own place.
void WriteDecoration(std::ostream& os, const KType* t, bool starFirst) {
    if (starFirst && t->IsReference()) os << '*';
    for (std::uint32_t d = 0; d < t->Dimension(); ++d)
        os << "[]";
}

// Erases the first entry for this very record and tells whether there was one; the constructor
// takes the answer as a parameter's read or write flag.
bool Remove(VariableList& list, VariableRecord* v) {
    auto it = std::find_if(list.begin(), list.end(), [v](const VariableEntry& e) { return e.variable == v; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

} // namespace

// Derives the call interface from the parsed body: the return type is the body's result type, and
// each parameter's flags come from the lists of variables the body assigns and uses.
CustomFunction::CustomFunction(std::unique_ptr<Scope> functionScope, KProgram body,
                               std::vector<VariableRecord*> parameters, std::string name, std::string comment)
    : KFunction(std::move(name), std::move(comment), 6), scope_(std::move(functionScope)),
      body_(std::move(body)) {
    returnType_ = body_.ResultType();
    VariableList assigned, used;
    body_.GetAssignedVariables(assigned);
    body_.GetUsedVariables(used);
    // Compares records, not just names: an outer variable that shares its name with a body local
    // is a different record and stays in the list.
    const auto local = [this](const VariableEntry& e) {
        return !e.variable || body_.LocalScope().FindLocalVariable(e.variable->name) == e.variable;
    };
    std::erase_if(assigned, local);
    std::erase_if(used, local);
    for (VariableRecord* v : parameters) {
        // A parameter found only in the used list gets reads = true and writes = false; one found
        // in both lists gets true for both. The lists must be collected before this loop, since
        // Remove takes entries out of them.
        const bool reads = Remove(used, v);
        const bool writes = Remove(assigned, v);
        AddParameter(v->Type(), v->name, writes, reads);
        // Kept in the same order as the AddParameter calls, because Evaluate pairs argument i with
        // record i.
        parameterVariables_.push_back(v);
    }
    BuildSignature();
}

CustomFunction::~CustomFunction() {
    // The body's scope refers to the function scope: the body goes first.
    body_.ClearExpression();
}

// Copies the arguments into the parameters' variable records, runs the body and copies its result
// out. The records belong to the function and not to a call, so a second call during the first
// would overwrite its values; running_ refuses that, also when the call comes back through another
// function.
void CustomFunction::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    if (running_)
        throw KError("The function " + name_ + " calls itself; a function cannot be called while it runs.");
    // Made only after the check above, so a refused inner call leaves the flag of the running
    // outer call set. The destructor clears it on a normal return and on a throw alike.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{running_};
    running_ = true;
    // The body is a program of its own: its placeholders stand for the first pair even when the function
    // is called cell by cell.
    const PlaceholderWalk noWalk(0);
    // Each parameter is reset first, so nothing is left from the previous call. With three
    // parameters and two arguments, the third keeps its reset value.
    for (std::size_t i = 0; i < parameterVariables_.size(); ++i) {
        OwnedObject& content = parameterVariables_[i]->content;
        content.type->ResetValue(content.Cell());
        if (i < arguments.size()) content.type->CopyValue(arguments[i].value, content.Cell());
    }
    try {
        body_.Run(progress);
    } catch (...) {
        // The error's report can name the function and the line that called it.
        NoteFailedCall(name_);
        throw;
    }
    // Copied before the locals are reset below, so a result held in one of them would still be
    // intact. Without a result value, or without a type to receive it, the result is left as it
    // was.
    if (const KObject* r = body_.GetResultValue(); r && result.type)
        result.type->CopyValue(r->value, result.Cell());
    for (VariableRecord* v : body_.LocalScope().Variables())
        v->content.type->ResetValue(v->content.Cell());
}

// Drops what belongs to the function itself, so that a caller sees only variables from outside.
// Unlike the constructor's test, this one also drops records that the function scope finds under
// their name.
void CustomFunction::Filter(VariableList& list) const {
    std::erase_if(list, [this](const VariableEntry& e) {
        return !e.variable || body_.LocalScope().FindLocalVariable(e.variable->name) == e.variable ||
               scope_->FindVariable(e.variable->name) == e.variable;
    });
}

void CustomFunction::AddAssignedVariables(VariableList& list) const {
    // Gathered in a list of its own, because Filter would otherwise also erase entries that the
    // caller had already put in the list.
    VariableList own;
    body_.GetAssignedVariables(own);
    Filter(own);
    list.insert(list.end(), own.begin(), own.end());
}

void CustomFunction::AddUsedVariables(VariableList& list) const {
    VariableList own;
    body_.GetUsedVariables(own);
    Filter(own);
    list.insert(list.end(), own.begin(), own.end());
}

// Takes the same step as the destructor, but the function object stays, with its name, parameters
// and signature.
void CustomFunction::Unlink() {
    body_.ClearExpression();
}

// Writes script text that ReadXml parses again, so it has to remain valid function syntax. For a
// type T, a reference parameter p prints as "T *p", a one-dimensional x as "T x[]", and a
// reference result as "T*" before the function's name.
void CustomFunction::PrintDefinition(std::ostream& os) const {
    const KType* r = returnType_ ? returnType_ : GetType<int>();
    os << "function " << r->TypeName();
    if (r->IsReference()) os << '*';
    WriteDecoration(os, r, false);
    os << ' ' << name_ << '(';
    for (std::size_t i = 0; i < parameterVariables_.size(); ++i) {
        if (i) os << ", ";
        const VariableRecord* v = parameterVariables_[i];
        os << v->Type()->TypeName() << ' ';
        if (v->Type()->IsReference()) os << '*';
        PrintDeclaredName(os, v->name);
        WriteDecoration(os, v->Type(), false);
    }
    os << ") {\n";
    body_.Print(os);
    os << "}\n";
}

// The order Code, Comment, FunctionClass is the order in which ReadXml opens the nodes; change
// both together.
void CustomFunction::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "CustomFunction");
    {
        stringstr code;
        PrintDefinition(code);
        XmlWriteNode c(writer, "Code");
        c.WriteText(code.Text());
    }
    {
        XmlWriteNode c(writer, "Comment");
        c.WriteText(help_);
    }
    XmlWriteNode classes(writer, "FunctionClass");
    for (const CategoryEntry& e : GetCategories()) {
        XmlWriteNode c(writer, "Class");
        // Built-in categories are stored by id and the others by name; ReadXml tells them apart by
        // which attribute is present.
        if (e.builtIn)
            c.WriteAttribute("Value", e.id);
        else
            c.WriteAttribute("Name", e.name);
    }
}

// The function comes into being by parsing the Code text, so that node is read first and the rest
// is set on the parsed object. Returns null when the text cannot be read.
std::shared_ptr<CustomFunction> CustomFunction::ReadXml(XmlReader& reader, FunctionTable& table) {
    XmlReadNode node(reader, "CustomFunction");
    std::shared_ptr<CustomFunction> f;
    {
        XmlReadNode c(reader, "Code");
        const std::string code = reader.ReadText();
        if (!reader.Ok()) return nullptr;
        f = parser::ParseFunctionText(code.data(), code.data() + code.size(), table);
    }
    {
        XmlReadNode c(reader, "Comment");
        f->SetComment(reader.ReadText());
    }
    {
        XmlReadNode classes(reader, "FunctionClass");
        for (XmlNodeIterator it(reader); it.More(); it.Next()) {
            XmlReadNode c(reader, "Class");
            if (reader.HasAttribute("Value")) {
                int id = 0;
                reader.ReadAttribute("Value", id);
                CategoryEntry e = FunctionCategories().GetById(id);
                // An entry with id 0 is not added; the function then loads without that category.
                if (e.id != 0) f->AddCategory(e);
            } else if (reader.HasAttribute("Name")) {
                f->AddCategory(FunctionCategories().FindByName(reader.ReadAttribute("Name"), false));
            }
        }
    }
    // Optional: WriteXml ends with FunctionClass, so text it wrote has no such node and the
    // template is left alone.
    if (reader.NextChild()) {
        XmlReadNode c(reader, "ReadableCode");
        f->SetTemplate(reader.ReadText());
    }
    return f;
}

} // namespace script
