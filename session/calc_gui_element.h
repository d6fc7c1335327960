// The progress element of a background calculation (the calculation dialog, the status-bar progress bar,
// the script editor) as the engine sees it, and the numbers of the messages a calculation posts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/messages.h"

namespace thread {
class Calculation;
} // namespace thread

// Messages of a background calculation. The first five go to the element's window, the result notices to
// the element's owner (the main frame); the numbers are the ones the frame and the views dispatch on.
namespace calc_message {
// subject: the calculation whose step ended.
inline constexpr std::uint32_t kStepDone = 10000;
// Every calculation ran (or the run was stopped); the element then calls CalculationInterface::Finish.
inline constexpr std::uint32_t kFinished = 10001;
// subject: the calculation whose step started.
inline constexpr std::uint32_t kStepStarted = 10002;
// Sent by the element to its owner once the run is over and the element is done with it.
inline constexpr std::uint32_t kCalculationOver = 10011;
// subject: the step running now (or null); payload: the text.
inline constexpr std::uint32_t kStatusText = 10016;
// payload: the text of the failure. The element calls CalculationInterface::Finish on it as on kFinished.
inline constexpr std::uint32_t kFailed = 10017;
// Result notices, to the owner; subject: the result part, or what the posting calculation says.
inline constexpr std::uint32_t kBootstrapReady = 10018;
inline constexpr std::uint32_t kDistanceReady = 10019;
inline constexpr std::uint32_t kProgramResultReady = 10020;
inline constexpr std::uint32_t kRowDendrogramReady = 10022;
inline constexpr std::uint32_t kColumnDendrogramReady = 10023;
inline constexpr std::uint32_t kClassifierReady = 10031;
// value 1: bring the element's window to the front; 0: hide it (around a window a calculation opens).
// The worker never touches a window itself, so showing and hiding travel as a message too.
inline constexpr std::uint32_t kShowProgress = 10100;
} // namespace calc_message

namespace session {

// Implemented by the workbench's progress windows and by test doubles. Everything runs on the main
// (GUI) thread except PostToOwner, which the worker calls and which must only hand the message on.
class CalcGuiElement {
public:
    virtual ~CalcGuiElement() = default;
    // The element's window, where the step, status, finish and failure messages go; null when it has none.
    virtual platform::MessageTarget* GetWindow() = 0;
    // Tells the owner that the element is done with the run (message kCalculationOver).
    virtual void EndNotice() = 0;
    virtual void ClearSteps() = 0;
    // One line per step; an empty text makes a group line that the following steps can be entered into.
    virtual void AddStep(const thread::Calculation* calculation, const std::string& text) = 0;
    virtual void EnterLastStep() = 0;
    virtual void LeaveGroup() = 0;
    // Posts to the owner window when there is one; called from the worker thread.
    virtual void PostToOwner(platform::Message message) = 0;
    // Closes the element's window once the worker has ended.
    virtual void DestroyWindow() = 0;
};

} // namespace session
