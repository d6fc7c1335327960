// A calculator with the built-in function families that need no session, for running script texts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/progress_link.h"
#include "query/leaves/leaf_queries.h"
#include "query/query_type.h"
#include "script/builtins/family_registration.h"
#include "script/core/calculator.h"
#include "script/core/logic_functions.h"
#include "script/core/program.h"
#include "session/layer.h"
#include "session/layer_type.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/table_info.h"

namespace testing_support {
using namespace script;


class BuiltinCalculator : public Calculator {
public:
    BuiltinCalculator() {
        session::RegisterSessionTypes();
        RegisterQueryType();
        FunctionTable& t = BuiltinScope();
        RegisterAnyValueFunctions(t);
        RegisterIntegerFunctions(t);
        RegisterFloatFunctions(t);
        RegisterMeasurementFunctions(t);
        RegisterNamedConstants(t);
        RegisterVectorOperators(t);
        RegisterStringOperators(t);
        RegisterMeasurementAverages(t);
        RegisterMatrixFunctions(t);
        RegisterLogicFunctions(t);
        RestoreSettings({false, 0, 2, 60});
    }
    void LoadSelection(XmlReader&, VariableRecord&) override {}
    int RowCount() const override { return 0; }
    int ColumnCount() const override { return 0; }
    void InstallVariable(VariableRecord&) override {}

    // Compiles and runs the text; the printed result.
    std::string Run(const std::string& text) {
        KProgram p = NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
        std::ostringstream os;
        if (KObject* r = p.GetResultValue()) r->Print(os);
        return os.str();
    }
};

// The calculator with the layer functions as well, standing in for a session: layer and subset variables
// paired with each other, and a row and a column table.
class LayerCalculator : public BuiltinCalculator {
public:
    explicit LayerCalculator(std::uint32_t rows = 0, std::uint32_t columns = 0)
        : rows_(rows), columns_(columns) {
        FunctionTable& t = BuiltinScope();
        RegisterLayerElementFunctions(t);
        RegisterLayerRowColumnFunctions(t);
        RegisterLayerTransformFunctions(t, this);
        RegisterLayerSummaryFunctions(t);
        RegisterLayerFileFunctions(t, this);
        rowTable.SetEntryCount(rows);
        columnTable.SetEntryCount(columns);
        rowTable.FillInternalNames();
        columnTable.FillInternalNames();
    }
    int RowCount() const override { return static_cast<int>(rows_); }
    int ColumnCount() const override { return static_cast<int>(columns_); }
    const session::KTableInfo* GetTableInfoConst(bool rows) const override {
        return rows ? &rowTable : &columnTable;
    }
    session::KTableInfo* GetTableInfo(bool rows) override { return rows ? &rowTable : &columnTable; }

    // A session-sized layer whose pairs come from fill(r, c), paired with every subset.
    session::LayerData& Layer(const std::string& name,
                              const std::function<KElement(std::uint32_t, std::uint32_t)>& fill = {}) {
        VariableRecord* v = CreateVariable(GetType<session::KLayerAccess>(), name);
        auto& access = *static_cast<session::KLayerAccess*>(v->Value());
        session::LayerData& data = access.GetData();
        data.SetVariable(v);
        data.Resize(rows_, columns_);
        if (fill)
            for (std::uint32_t r = 0; r < rows_; ++r)
                for (std::uint32_t c = 0; c < columns_; ++c)
                    data.At(r, c) = fill(r, c);
        layers_.push_back(v);
        for (VariableRecord* s : subsets_)
            Pair(v, s);
        return data;
    }
    // A subset of the given rows and columns (all of them when empty), paired with every layer.
    session::Subset& SubsetOf(const std::string& name, std::vector<std::uint32_t> rows = {},
                              std::vector<std::uint32_t> columns = {}) {
        VariableRecord* v = CreateVariable(GetType<session::KSubsetAccess>(), name);
        session::Subset& s = static_cast<session::KSubsetAccess*>(v->Value())->GetSubsetUnchecked();
        s.SetVariable(v);
        s.Rows().Entries() = rows.empty() ? session::SubsetIndexSet::Iota(rows_) : std::move(rows);
        s.Columns().Entries() =
            columns.empty() ? session::SubsetIndexSet::Iota(columns_) : std::move(columns);
        subsets_.push_back(v);
        for (VariableRecord* l : layers_)
            Pair(l, v);
        return s;
    }
    session::Subset& EmptySubset(const std::string& name) {
        session::Subset& s = SubsetOf(name);
        s.Rows().Entries().clear();
        s.Columns().Entries().clear();
        return s;
    }
    session::LayerData& LayerNamed(const std::string& name) {
        return static_cast<session::KLayerAccess*>(FindVariable(name)->Value())->GetData();
    }

    session::KTableInfo rowTable;
    session::KTableInfo columnTable;

private:
    void Pair(VariableRecord* layer, VariableRecord* subset) {
        auto& access = *static_cast<session::KLayerAccess*>(layer->Value());
        session::Subset& s = static_cast<session::KSubsetAccess*>(subset->Value())->GetSubsetUnchecked();
        auto pairing = std::make_unique<session::SubsetLayer>();
        // The variables' versions, which a program raises when it assigns them, date the histogram.
        pairing->Init(access.Shared().get(), &s, &GetVarInfo(layer)->version, &GetVarInfo(subset)->version);
        s.AddLayer(layer, std::move(pairing));
    }
    std::uint32_t rows_;
    std::uint32_t columns_;
    std::vector<VariableRecord*> layers_;
    std::vector<VariableRecord*> subsets_;
};

// The message of the error the call raises, or "" when it raises none.
template <class F> std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace testing_support
