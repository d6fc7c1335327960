// "Profiles > Pattern Matching..." (439): the pattern-matching dialog over the current subset and layer.
#pragma once

namespace frame {

class CMainFrame;

void OnPatternMatching(CMainFrame& frame);
// 439; false for another id.
bool HandlePatternMatchingCommand(CMainFrame& frame, int id);

} // namespace frame
