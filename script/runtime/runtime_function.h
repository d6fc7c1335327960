// What the runtime library's script functions share: typed argument access, categories and the trust check.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "script/core/function.h"
#include "script/core/function_category.h"
#include "script/core/type_registry.h"

namespace script {

// Called before a function starts a program, writes a file or the registry, sends mail or uses the
// network, with the action in words and, for the network, the host it reaches (else empty); it returns
// when the action may go on and raises KError otherwise. Empty: no check.
using TrustCheck = std::function<void(const std::string& action, const std::string& host)>;

namespace rt {

// Argument i as a T; "Accessing undefined reference!" when its holder is empty.
template <class T> T& Arg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<T>::Get(arguments[i]);
}
template <class T> T& Result(KObject& result) {
    return *CheckedRef<T>::Get(result);
}

inline void AddCategories(KFunction& f, std::initializer_list<int> ids) {
    for (int id : ids)
        f.AddCategory(Category(id));
}

inline void Require(const TrustCheck& trust, const std::string& action, const std::string& host = {}) {
    if (trust) trust(action, host);
}

// The action texts handed to the trust check: the text under `id` naming the things asked for, each as it
// stands (an empty one too).
std::string Action(std::uint32_t id, std::initializer_list<std::string_view> things);
std::string WriteFileAction(const std::string& file);
std::string StartProgramAction(const std::string& command);

} // namespace rt

} // namespace script
