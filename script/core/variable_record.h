// The record a scope keeps for each declared variable: its name, texts and typed value.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "script/core/type.h"
#include "script/core/value_watch.h"

namespace script {

class VariableRecord {
    static std::uint64_t NextSerial() {
        static std::atomic<std::uint64_t> counter{0};
        return counter.fetch_add(1, std::memory_order_relaxed) + 1;
    }

public:
    // The content is a new value of the type.
    VariableRecord(const KType* type, std::string declaredName)
        : name(std::move(declaredName)), content(type) {}
    ~VariableRecord() {
        if (content.value && ValuesWatched()) ValueGone(content.value);
    }
    VariableRecord(const VariableRecord&) = delete;
    VariableRecord& operator=(const VariableRecord&) = delete;

    const KType* Type() const { return content.type; }
    // The value; raises "Accessing undefined reference!" when there is none.
    void* Value() const {
        if (!content.value) ThrowUndefinedReference();
        return content.value;
    }
    // Stores a value of the same type with CopyValue and gives the content's cell.
    void** Assign(const KObject& value) {
        content.type->CopyValue(value.value, content.Cell());
        return content.Cell();
    }

    // Numbers records in the order of creation: the fixed order in which dependency lists sort variables.
    const std::uint64_t serial = NextSerial();
    std::string name;
    std::string comment;
    std::string hiddenComment;
    OwnedObject content;
};

} // namespace script
