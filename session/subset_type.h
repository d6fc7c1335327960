// The script type SUBSET over KSubsetAccess.
#pragma once

#include "script/core/type_templates.h"
#include "session/subset.h"

namespace script {

class KSubsetType : public KConcreteNoCopyType<session::KSubsetAccess> {
public:
    const char* TypeName() const override { return "SUBSET"; }
    // A handle to a fresh uninitialized subset.
    void ResetValue(void** cell) const override;
    // Shares the source's subset.
    void CopyValue(const void* source, void** cell) const override;
    // Subset::CopyFrom; gives 4 x (row entries + column entries).
    std::size_t CopySized(const void* source, void** cell) const override;
    // Subset::CopyFrom into the cell's own subset: a starting value that the later changes of the
    // subset leave as it was.
    void CopySnapshot(const void* source, void** cell) const override;
    void WriteValueXml(const void* value, XmlWriter& writer) const override;
    // Read through the current SessionLookup of the thread (the session reading its document); without
    // one the element is passed over.
    void ReadValueXml(void* value, XmlReader& reader, bool flag) const override;
    // "SUBSET: size : 10x4"; an uninitialized subset raises "You are using an uninitialized subset!".
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

} // namespace script
