// The error that ends a layer calculation stopped through its progress link.
#pragma once

#include "script/core/error.h"

namespace session {

// Raised instead of a normal return, so the program that ran the calculation fails and stays out of date
// rather than being taken as current with half-written results.
class CalculationCancelled : public KError {
public:
    CalculationCancelled();
    ~CalculationCancelled() override;
};

} // namespace session
