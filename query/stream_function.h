// The mix-in of leaf queries that print themselves as the script call which builds them again.
#pragma once

#include <cstddef>
#include <iosfwd>

namespace script {
class KFunction;
}

class KStreamFunction {
public:
    virtual ~KStreamFunction() = default;
    // Argument `index` of the rebuilding call.
    virtual std::ostream& PrintArgument(std::ostream& os, std::size_t index) const = 0;
};

// Plain mode: the function's name and, when it has parameters, "(" the arguments separated by "," ")".
// Report mode: the function's report template with its placeholders filled by the arguments.
std::ostream& PrintStreamCall(std::ostream& os, const script::KFunction& function,
                              const KStreamFunction& args);
