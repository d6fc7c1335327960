// The profile-pattern editor as the windows below the plots reach it: the arrange sheet's "By Pattern"
// page and the query dialog's Pattern page hold one editor per axis and draw its plot as their preview.
// The workbench installs the factory at start-up; without it the pages have no editor.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/qt/gdi.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"

class QWidget;
namespace platform::qt {
class DC;
}
namespace session {
class KSubsetAccess;
class Session;
} // namespace session

namespace quon {

class PatternEditor {
public:
    virtual ~PatternEditor() = default;
    // Whether the person has defined a pattern (the editor starts from zeros, which count as one).
    virtual bool HasPattern() const = 0;
    virtual void SetSubset(const session::KSubsetAccess& subset) = 0;
    // Opens the editor window (made on first use as a child of `parent`, later only shown again).
    virtual void Show(QWidget* parent) = 0;
    // The editor's plot drawn into a rectangle.
    virtual void PaintPreview(platform::qt::DC& dc, const platform::qt::Rect& rect) = 0;
    // Edited by hand since it was last taken from programs: then the vectors hold the pattern.
    virtual bool Manual() const = 0;
    // The first item (values and upper tolerances) and the second (lower tolerances).
    virtual script::KProgram UpperProgram() const = 0;
    virtual script::KProgram LowerProgram() const = 0;
    virtual RefTable UpperVector() const = 0;
    virtual RefTable LowerVector() const = 0;
    // The pattern as programs: a hand-edited pattern becomes two new programs of its values first.
    virtual void MakePrograms() = 0;
};

// `layer`: the layer the editor averages the selection in ("Selection to pattern").
using PatternEditorFactory = std::function<std::unique_ptr<PatternEditor>(
    const session::KSubsetAccess& subset, session::Session& session, bool rows, const std::string& layer)>;
PatternEditorFactory& PatternEditors();

} // namespace quon
