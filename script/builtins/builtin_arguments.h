// What the built-in functions share for reading their arguments: typed access with the undefined-reference
// check, script arrays, layers and subsets, and the parameter types of their signatures.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "script/core/array_type.h"
#include "script/core/element.h"
#include "script/core/expression_tree.h"
#include "script/core/function.h"
#include "script/core/ref_table.h"
#include "script/core/type_registry.h"

namespace session {
class KLayerAccess;
class KSubsetAccess;
class LayerData;
class Subset;
} // namespace session

namespace script {

// Argument i as a T; "Accessing undefined reference!" when its holder is empty.
template <class T> T& Arg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<T>::Get(arguments[i]);
}
template <class T> T& Result(KObject& result) {
    return *CheckedRef<T>::Get(result);
}

// The reference type of T (a parameter shown as "T*").
template <class T> const KType* Ref() {
    return GetRefType<T>();
}
// One-dimensional arrays of T, as value and as reference ("T[]*").
template <class T> const KType* ArrayOf() {
    return TypeRegistry::Root().EntryOf(GetType<T>())->TypeOfDimension(1);
}
template <class T> const KType* ArrayRefOf() {
    return TypeRegistry::Root().EntryOf(GetType<T>())->RefTypeOfDimension(1);
}

// LAYER, SUBSET, VECTOR and QUERY parameters are taken by reference. These also register the session's
// and the query's types, which must be known before they name a parameter.
void AddLayerParameter(KFunction& f, const char* name, bool writes = false, bool reads = true);
void AddSubsetParameter(KFunction& f, const char* name);
void AddVectorParameter(KFunction& f, const char* name, bool writes = false, bool reads = true);
void AddQueryParameter(KFunction& f, const char* name, bool writes = false, bool reads = true);
void AddCategories(KFunction& f, std::initializer_list<int> ids);
// The registered QUERY type.
const KType* QueryResultType();

// The array value an argument holds; "Accessing undefined reference!" when empty.
ArrayValue& ArrayArg(ArgumentList& arguments, std::size_t i);
// Element index (from 1) of an array of T, grown as the script's indexing grows it; an index below 1
// raises the array's error.
template <class T> T& ArrayElement(const KObject& array, int index) {
    const KType* type = ValueTypeOf(array.type);
    int i = index;
    KObject position(&i, GetType<int>());
    KObject element;
    void* cell = array.value;
    type->ElementAt(element, position, &cell);
    return *static_cast<T*>(element.value);
}
// The elements of an array of T as a contiguous range.
template <class T> std::span<T> ArrayElements(ArrayValue& a) {
    return {static_cast<T*>(a.elements), a.count};
}

// The layer a LAYER argument names; "Accessing undefined reference!" for an empty handle.
session::LayerData& LayerArg(ArgumentList& arguments, std::size_t i);
session::KLayerAccess& LayerAccessArg(ArgumentList& arguments, std::size_t i);
// The subset of a SUBSET argument: checked ("You are using an uninitialized subset!" without a variable)
// or unchecked.
session::Subset& CheckedSubsetArg(ArgumentList& arguments, std::size_t i);
session::Subset& SubsetArg(ArgumentList& arguments, std::size_t i);
session::KSubsetAccess& SubsetAccessArg(ArgumentList& arguments, std::size_t i);

// Script row and column numbers count from 1: number - 1 when it lies inside the count, else the row
// (column) range error with the count.
std::uint32_t RowIndex(int number, std::uint32_t rows);
std::uint32_t ColumnIndex(int number, std::uint32_t columns);

} // namespace script
