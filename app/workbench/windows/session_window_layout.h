// The window layout of a session document ("MdiWindows"): which windows were open on which subset, the
// profiles each subset showed and where every window stood, written on every save and made again, in
// order, after a session or a template has been read.
#pragma once

class XmlReader;
class XmlWriter;

namespace frame {

class CMainFrame;

void WriteWindowLayout(CMainFrame& frame, XmlWriter& writer);
// Re-creates the windows. A subset the session no longer has is skipped; a name of a variable that holds
// no subset raises "Accessing undefined reference!".
void ReadWindowLayout(CMainFrame& frame, XmlReader& reader);

} // namespace frame
