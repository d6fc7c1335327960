// Typed access to the session variables that leaf queries name: layers, subsets and information tables.
#pragma once

#include <string>
#include <string_view>

#include "script/core/expression.h"

namespace session {
class LayerData;
class Subset;
class KTableInfo;
class KLayerAccess;
class KSubsetAccess;
} // namespace session
class QuerySession;
class XmlWriter;

namespace script {
class KType;
class VariableRecord;
} // namespace script

namespace query_variables {

enum class Kind { Layer, Subset, Table };

const script::KType* TypeOf(Kind kind);
// The variable of that name when it holds the kind's type; none for an empty or unknown name or another
// type (a stored name never makes a query read a value as what it is not).
script::VariableRecord* Find(const QuerySession& session, std::string_view name, Kind kind);
// The variable's value as the kind; "Accessing undefined reference!" for no variable or no value. A
// subset must be initialised ("You are using an uninitialized subset!").
const session::LayerData& LayerOf(const script::VariableRecord* variable);
const session::Subset& SubsetOf(const script::VariableRecord* variable);
const session::KTableInfo& TableOf(const script::VariableRecord* variable);
// The variables behind values handed to a script function; none when the value belongs to no variable.
script::VariableRecord* VariableOf(const session::KLayerAccess& layer);
script::VariableRecord* VariableOf(const session::KSubsetAccess& subset);
script::VariableRecord* VariableOf(const session::KTableInfo& table);
// The name as stored and printed; empty for none.
std::string NameOf(const script::VariableRecord* variable);
// 'name' in plain mode, the name in italics in report mode.
std::ostream& PrintName(std::ostream& os, const script::VariableRecord* variable);
void AddDependency(script::VariableList& list, script::VariableRecord* variable);

} // namespace query_variables
