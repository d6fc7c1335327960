// The script types LAYER (over KLayerAccess) and its reference type, and the registration of the session's
// value types.
#pragma once

#include "script/core/ref_type.h"
#include "script/core/type_templates.h"
#include "session/layer.h"

namespace script {

class KLayerType : public KConcreteNoCopyType<session::KLayerAccess> {
public:
    const char* TypeName() const override { return "LAYER"; }
    // A handle to a fresh empty layer; the value of a session layer's own variable keeps its layer, with
    // every pair missing.
    void ResetValue(void** cell) const override;
    // Shares the source's layer.
    void CopyValue(const void* source, void** cell) const override;
    // Copies the pairs (LayerData::CopyFrom) and gives their size in bytes.
    std::size_t CopySized(const void* source, void** cell) const override;
    // Copies the pairs into the cell's own layer; rows and columns the cell's layer has beyond the
    // source's stay with it, missing.
    void CopySnapshot(const void* source, void** cell) const override;
    bool HasLength() const override { return true; }
    // Rows x columns.
    std::int32_t Length(const void* value) const override;
    const KType* IndexType() const override;
    const KType* ElementType() const override;
    // A new VECTOR with row index - 1 (script indices count from 1).
    KObject& ElementAt(KObject& result, const KObject& index, void** cell) const override;
    void AssignFromExpression(const Expression& expression, void** cell,
                              const ProgressLink& progress) const override;
    void WriteValueXml(const void* value, XmlWriter& writer) const override;
    void ReadValueXml(void* value, XmlReader& reader, bool flag) const override;
    // "LAYER: name, size : 1200x8"; without a variable "LAYER size : 0x0".
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

// Bound, an assigned expression goes into the referenced layer; unbound, the reference binds to the layer
// the expression yields.
class KLayerRefType : public KRef {
public:
    explicit KLayerRefType(const KType* layer) : KRef(layer) {}
    void AssignFromExpression(const Expression& expression, void** cell,
                              const ProgressLink& progress) const override;
};

} // namespace script

namespace session {

// Registers LAYER, SUBSET and TABLE with the root registry and lets layer variables stand for one
// measurement in measurement functions. Safe to call any number of times, from any thread.
void RegisterSessionTypes();

} // namespace session
