// The installed pattern-editor factory.
#include "query/ui/pattern_editor_hook.h"

namespace quon {

PatternEditorFactory& PatternEditors() {
    static PatternEditorFactory factory;
    return factory;
}

} // namespace quon
