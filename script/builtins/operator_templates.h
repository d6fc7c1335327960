// The function templates the registration makes its one-argument mathematical functions, vector
// comparisons and named constants from; the arithmetic and comparison operators themselves are the
// script core's BinaryClass, UnaryClass and BinaryReftable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/text_template.h"
#include "query/index_set_query.h"
#include "query/kquery.h"
#include "query/query_type.h"
#include "script/core/element.h"
#include "script/core/function.h"
#include "script/core/ref_table.h"

namespace script {

// A one-argument function over a plain function from A to R (A may be a const reference); its parameter
// is "arg". The first category is always given; the second is added unless it is the empty one.
template <class A, class R> class UnaryFunctionClass : public KFunction {
public:
    using Value = std::remove_cvref_t<A>;
    using Function = R (*)(A);
    UnaryFunctionClass(Function function, std::string name, std::string help, int firstCategory,
                       int secondCategory)
        : KFunction(std::move(name), std::move(help), 0), function_(function) {
        SetReturnType(GetType<R>());
        AddParameter(GetType<Value>(), "arg", false, true);
        BuildSignature();
        if (firstCategory) AddCategory(Category(firstCategory));
        if (secondCategory) AddCategory(Category(secondCategory));
    }
    void Compute(KObject& result, ArgumentList& arguments) override {
        const Value& x = *CheckedRef<Value>::Get(arguments[0]);
        R* r = CheckedRef<R>::Get(result);
        *r = function_(x);
    }

private:
    Function function_;
};

template <class A, class R>
std::shared_ptr<KFunction> MakeUnaryFunction(R (*function)(A), std::string name, std::string help,
                                             int firstCategory, int secondCategory) {
    return std::make_shared<UnaryFunctionClass<A, R>>(function, std::move(name), std::move(help),
                                                      firstCategory, secondCategory);
}

// Vector comparison into a QUERY that selects the positions whose flag the comparison set. A VECTOR
// operand is taken by reference, a MEASUREMENT one by value as a one-element vector.
template <class A, class B> class LogicalReftable : public KFunction {
public:
    using Comparison = void (*)(const RefTable&, const RefTable&, std::vector<std::uint8_t>&);
    LogicalReftable(Comparison comparison, std::string name)
        : KFunction(std::move(name), "", 0), comparison_(comparison) {
        SetReturnType(QueryType());
        AddParameter(ParameterType<A>(), "arg1", false, true);
        AddParameter(ParameterType<B>(), "arg2", false, true);
        BuildSignature();
    }
    void Compute(KObject& result, ArgumentList& arguments) override {
        KQuery* r = CheckedRef<KQuery>::Get(result);
        RefTable leftSingle;
        RefTable rightSingle;
        const RefTable& left = AsVector<A>(arguments[0], leftSingle);
        const RefTable& right = AsVector<B>(arguments[1], rightSingle);
        std::vector<std::uint8_t> flags;
        comparison_(left, right, flags);
        std::vector<std::int32_t> indices;
        for (std::size_t i = 0; i < flags.size(); ++i)
            if (flags[i]) indices.push_back(static_cast<std::int32_t>(i));
        r->Reset(std::make_unique<KIndexSetQuery>(std::move(indices)));
    }

private:
    template <class T> static const KType* ParameterType() {
        if constexpr (std::is_same_v<T, RefTable>)
            return GetRefType<RefTable>();
        else
            return GetType<T>();
    }
    template <class T> static const RefTable& AsVector(const KObject& o, RefTable& single) {
        if constexpr (std::is_same_v<T, RefTable>) {
            return *CheckedRef<RefTable>::Get(o);
        } else {
            single = RefTable(*CheckedRef<KElement>::Get(o));
            return single;
        }
    }
    Comparison comparison_;
};

// A named constant: a function without arguments that yields its value. Its display text is its help text
// and, as one literal element, its report template.
template <class T> class ParameterFunction : public KFunction {
public:
    ParameterFunction(std::string name, std::string help, T value)
        : KFunction("", "", 0), value_(std::move(value)) {
        SetReturnType(GetType<T>());
        const std::string signature = std::string(GetType<T>()->TypeName()) + " " + name + "()";
        SetTexts(std::move(name), signature, help);
        SetTemplate("");
        SetPart(0, format_stream::Template{std::make_shared<format_stream::string_element>(std::move(help))});
    }
    void Compute(KObject& result, ArgumentList&) override { *CheckedRef<T>::Get(result) = value_; }
    const T& Value() const { return value_; }

private:
    T value_;
};

template <class T>
std::shared_ptr<KFunction> MakeParameterFunction(std::string name, std::string help, T value) {
    return std::make_shared<ParameterFunction<T>>(std::move(name), std::move(help), std::move(value));
}

} // namespace script
