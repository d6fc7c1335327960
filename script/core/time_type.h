// The script type TIME: a date with its time of day, filled by the runtime library's time functions.
#pragma once

#include "foundation/ttm.h"
#include "script/core/type_templates.h"

namespace script {

// Times are plain values, printed field by field; they are never stored in a document, so a TIME variable
// read back from XML holds the default moment.
class KTimeType : public KConcreteType<quon::Ttm> {
public:
    const char* TypeName() const override { return "TIME"; }
};

} // namespace script
