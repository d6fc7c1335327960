// A query applied to a selection on the calculation worker, for a window that waits for it in the background.
#pragma once

#include <memory>

#include "session/calculation.h"

namespace quon {
class Tquery;
} // namespace quon

namespace session {
class KSelection;
} // namespace session

namespace thread {

// The selection is touched only by the worker while the run lasts; the window that started it adapts the
// selections once the calculation has finished.
class QueryCalc : public Calculation {
public:
    QueryCalc(session::CalculationInterface* owner, session::KSelection& selection,
              std::unique_ptr<quon::Tquery> query, int mode);
    ~QueryCalc() override;

    void Run() override;
    // No line of its own in the progress element.
    void Describe(session::CalcGuiElement&) override {}

private:
    session::KSelection& selection_;
    std::unique_ptr<quon::Tquery> query_;
    int mode_;
};

} // namespace thread
