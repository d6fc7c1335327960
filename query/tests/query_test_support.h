// Test helpers of the query library: a small session with layers, subsets and tables, a script
// environment with the query functions, and a leaf of fixed answer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/format_stream.h"
#include "foundation/progress_link.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/kquery.h"
#include "query/leaves/leaf_queries.h"
#include "query/leaves/query_functions.h"
#include "query/query_registry.h"
#include "query/query_session.h"
#include "query/query_type.h"
#include "script/core/logic_functions.h"
#include "script/core/operator_functions.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/core/scope.h"
#include "session/layer.h"
#include "session/layer_type.h"
#include "session/subset.h"
#include "session/table_info.h"

namespace testing_support {

// "MakeVector(value, error, ...)" as the built-in library has it: pairs, a negative error meaning absent.
class MakeVectorDouble : public script::KFunction {
public:
    MakeVectorDouble() : KFunction("MakeVector", "", 0) {
        SetReturnType<RefTable>();
        AddParameter<float>("x");
        fixedArguments = false;
        BuildSignature();
    }
    void Compute(script::KObject& result, script::ArgumentList& arguments) override {
        RefTable& r = *script::CheckedRef<RefTable>::Get(result);
        r.Clear();
        for (std::size_t i = 0; i + 1 < arguments.size(); i += 2)
            r.Set(i / 2, *script::CheckedRef<float>::Get(arguments[i]),
                  *script::CheckedRef<float>::Get(arguments[i + 1]));
    }
};

// A session of its own: variables in one scope over a table with the query, operator and logic functions.
class TestSession : public QuerySession {
public:
    TestSession() {
        RegisterQueryType();
        script::RegisterOperatorFunctions(builtins);
        script::RegisterLogicFunctions(builtins);
        script::RegisterQueryFunctions(builtins, nullptr);
        builtins.Add(std::make_shared<MakeVectorDouble>());
    }

    std::uint32_t EntryCount(bool) const override { return 0; }
    script::VariableRecord* FindVariable(std::string_view name) const override {
        return variables.FindVariable(name);
    }
    bool FindProgram(int, script::KProgram&) const override { return false; }
    script::KProgram NewProgram() const override {
        return script::KProgram::Create(&variables, ++programCount, nullptr, "", "");
    }

    // A LAYER of rows x columns whose pairs come from fill(r, c) (all missing without one).
    session::LayerData& DeclareLayer(const std::string& name, std::uint32_t rows, std::uint32_t columns,
                                     const std::function<KElement(std::uint32_t, std::uint32_t)>& fill = {}) {
        script::VariableRecord* v = variables.DeclareVariable(script::GetType<session::KLayerAccess>(), name);
        session::LayerData& data = static_cast<session::KLayerAccess*>(v->Value())->GetData();
        data.SetVariable(v);
        data.Resize(rows, columns);
        if (fill)
            for (std::uint32_t r = 0; r < rows; ++r)
                for (std::uint32_t c = 0; c < columns; ++c)
                    data.At(r, c) = fill(r, c);
        return data;
    }

    // An initialised SUBSET of the given rows and columns, in that order.
    session::Subset& DeclareSubset(const std::string& name, std::vector<std::uint32_t> rows,
                                   std::vector<std::uint32_t> columns) {
        script::VariableRecord* v =
            variables.DeclareVariable(script::GetType<session::KSubsetAccess>(), name);
        session::Subset& s = static_cast<session::KSubsetAccess*>(v->Value())->GetSubsetUnchecked();
        s.SetVariable(v);
        s.Rows().Entries() = std::move(rows);
        s.Columns().Entries() = std::move(columns);
        return s;
    }

    // A TABLE of `entries` entries whose field f holds fields[f] (one text per entry).
    session::KTableInfo& DeclareTable(const std::string& name, std::uint32_t entries,
                                      const std::vector<std::vector<std::string>>& fields) {
        script::VariableRecord* v = variables.DeclareVariable(script::GetType<session::KTableInfo>(), name);
        session::KTableInfo& t = *static_cast<session::KTableInfo*>(v->Value());
        t.SetVariable(v);
        t.SetEntryCount(entries);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const int field = t.AddField("Field" + std::to_string(f)) - 1;
            for (std::size_t e = 0; e < fields[f].size(); ++e)
                t.SetValue(field, e, fields[f][e]);
        }
        return t;
    }

    KQuery& DeclareQuery(const std::string& name) {
        return *static_cast<KQuery*>(variables.DeclareVariable(QueryType(), name)->Value());
    }
    KQuery& Query(const std::string& name) { return *static_cast<KQuery*>(FindVariable(name)->Value()); }

    script::KProgram Compile(const std::string& text) {
        script::KProgram p = NewProgram();
        p.SetSource(text);
        return p;
    }
    // Runs the text and gives a copy of its QUERY result.
    KQuery Build(const std::string& text) {
        script::KProgram p = Compile(text);
        p.Run(ProgressLink());
        const script::KObject* r = p.GetResultValue();
        EXPECT_TRUE(r && r->type && r->type->IsSameType(QueryType())) << text;
        return *static_cast<const KQuery*>(r->value);
    }

    script::FunctionTable builtins;
    mutable script::Scope variables{&builtins};
    mutable int programCount = 0;
};

// A leaf with a fixed answer that counts how often it was asked and refreshed.
class FixedQuery : public quon::Tquery {
public:
    explicit FixedQuery(bool answer = false, std::string text = "q")
        : answer_(answer), text_(std::move(text)) {}
    std::string KindName() const override { return "Fixed"; }
    bool Evaluate(std::int64_t) override {
        ++evaluations;
        return answer_;
    }
    void Refresh() override { ++refreshes; }
    std::ostream& Print(std::ostream& os) const override { return os << text_; }
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override {
        return std::make_unique<FixedQuery>();
    }
    std::unique_ptr<quon::GraphicComposable> Clone() const override {
        auto copy = Tquery::Clone();
        auto& q = static_cast<FixedQuery&>(*copy);
        q.answer_ = answer_;
        q.text_ = text_;
        return copy;
    }
    void WriteXml(XmlWriter&) const override {}
    void ReadXml(XmlReader&, const QuerySession&) override {}

    int evaluations = 0;
    int refreshes = 0;

private:
    bool answer_;
    std::string text_;
};

inline std::string Plain(const quon::GraphicComposable& q) {
    std::ostringstream os;
    q.Print(os);
    return os.str();
}
inline std::string Plain(const KQuery& q) {
    std::ostringstream os;
    q.Print(os);
    return os.str();
}
inline std::string Report(const quon::GraphicComposable& q) {
    return q.BoxText();
}

// The stored form of one query element, without the XML declaration.
inline std::string Stored(const quon::GraphicComposable* q) {
    std::ostringstream os;
    {
        XmlWriter w(os);
        ApplicationQueryRegistry().WriteQuery(q, w);
    }
    std::string text = os.str();
    text = text.substr(text.find('\n') + 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Reads a query element (a whole document) back; the reader's error text goes to `error`.
inline std::unique_ptr<quon::Tquery> ReadBack(const std::string& document, const QuerySession& session,
                                              std::string* error = nullptr) {
    std::istringstream in(document);
    XmlReader r(in);
    std::unique_ptr<quon::Tquery> q = ReadQueryElement(r, session);
    if (error) *error = r.Ok() ? std::string() : r.ErrorText();
    return q;
}

inline std::string Document(const quon::GraphicComposable* q) {
    std::ostringstream os;
    {
        XmlWriter w(os);
        ApplicationQueryRegistry().WriteQuery(q, w);
    }
    return os.str();
}

// The message of the error the call raises, or "" when it raises none.
template <class F> std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Answers of the query for entries 0 .. n-1.
inline std::vector<int> Answers(quon::Tquery& q, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(q.Evaluate(i) ? 1 : 0);
    return out;
}

// The entries (0 .. n-1) the query selects.
inline std::vector<int> Selected(quon::Tquery& q, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        if (q.Evaluate(i)) out.push_back(i);
    return out;
}

} // namespace testing_support
