/*
 * Applies one query to a selection as a calculation, handing the mode on unchanged, and logs the
 * object's address when it is created and deleted.
 */
#include "session/query_calc.h"

#include "foundation/debug_stream.h"
#include "query/tquery.h"
#include "session/calculation_interface.h"
#include "session/selection.h"

namespace thread {

QueryCalc::QueryCalc(session::CalculationInterface* owner, session::KSelection& selection,
                     std::unique_ptr<quon::Tquery> query, int mode)
    : Calculation(owner), selection_(selection), query_(std::move(query)), mode_(mode) {
    DebugStream() << "creating QueryCalc at " << static_cast<const void*>(this) << std::endl;
}

QueryCalc::~QueryCalc() {
    DebugStream() << "deleting QueryCalc at " << static_cast<const void*>(this) << std::endl;
}

void QueryCalc::Run() {
    // With a null query nothing is selected, yet the calculation still ends as done.
    if (query_) selection_.Select(std::move(query_), mode_, ProgressLink(interface_));
    SetDone(true);
}

} // namespace thread
