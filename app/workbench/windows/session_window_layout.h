// The window layout of a session document ("MdiWindows"): which windows were open on which subset, the
// profiles each subset showed and where every window stood, written on every save and made again, in
// order, after a session or a template has been read.
#pragma once

#include <string>

class XmlReader;
class XmlWriter;

namespace frame {

class CMainFrame;

void WriteWindowLayout(CMainFrame& frame, XmlWriter& writer);
// Re-creates the windows, on the section's pending start tag (or on its first "Subset", when that tag is
// lost). A subset the session no longer has is skipped. A damaged entry costs only itself: it is left out,
// or its window opens where a new one would, and each gets a line of the text given back, which is empty
// when the layout read whole.
std::string ReadWindowLayout(CMainFrame& frame, XmlReader& reader);

} // namespace frame
