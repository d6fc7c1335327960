// The main frame's answers to the result notices a calculation posts when it has produced a result.
#pragma once

namespace frame {

class CMainFrame;

// Registers the handlers of the bootstrap, distance, dendrogram and program-result notices in the
// frame's message table. Each finds the subset and the layer anew and drops a notice whose subset or
// layer is gone; the payload goes with the message.
void InstallResultMessageHandlers(CMainFrame& frame);

} // namespace frame
