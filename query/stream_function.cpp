// Printing leaf queries as script calls, in the plain form that rebuilds them and in the report form.
#include "query/stream_function.h"

#include <ostream>

#include "foundation/text_template.h"
#include "script/core/function.h"
#include "script/core/report_mode.h"

std::ostream& PrintStreamCall(std::ostream& os, const script::KFunction& function,
                              const KStreamFunction& args) {
    const std::size_t count = function.ParameterCount();
    if (script::IsReportMode(os) && function.HasTemplate()) {
        const format_stream::ArgumentList list{
            count, [&args](std::ostream& o, std::size_t i) { args.PrintArgument(o, i); }};
        format_stream::WriteWithArguments(function.Part(0), os, list);
        return os;
    }
    os << function.GetName();
    if (count == 0) return os;
    os << '(';
    for (std::size_t i = 0; i < count; ++i) {
        if (i) os << ',';
        args.PrintArgument(os, i);
    }
    return os << ')';
}
