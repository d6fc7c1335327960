// Report forms: calls written through their functions' templates, function reports with parameter types.
#include "script/core/report_mode.h"

#include <ostream>

#include "foundation/format_stream.h"
#include "foundation/text_template.h"
#include "script/core/function.h"

namespace script {

namespace {

// At most this many arguments of a repeated placeholder are written.
constexpr std::size_t kMaxRepeated = 100;

void WriteArgument(std::ostream& os, const std::vector<Expression>& arguments, std::size_t i) {
    if (i < arguments.size() && arguments[i]) arguments[i]->PrintSource(os);
}

} // namespace

bool IsReportMode(std::ostream& os) {
    return format_stream::InReportMode(os);
}

bool PrintCallReport(std::ostream& os, const KFunction& function, const std::vector<Expression>& arguments,
                     std::size_t holderCount) {
    if (!function.HasTemplate()) return false;
    const format_stream::ArgumentList args{
        arguments.size(), [&](std::ostream& o, std::size_t i) { WriteArgument(o, arguments, i); }};
    format_stream::WriteWithArguments(function.Part(0), os, args);
    const std::size_t entries = function.PlaceholderCount();
    for (std::size_t p = 0; p < entries; ++p) {
        const int n = function.PlaceholderArgument(p);
        if (n >= 0) {
            WriteArgument(os, arguments, static_cast<std::size_t>(n));
            format_stream::WriteWithArguments(function.Part(p + 1), os, args);
            continue;
        }
        // A repeated placeholder: the arguments from j on, the next part as separator; nothing after it.
        const std::size_t j = static_cast<std::size_t>(-static_cast<long>(n) - 1);
        const std::size_t limit = holderCount < kMaxRepeated ? holderCount : kMaxRepeated;
        std::size_t i = j;
        const auto& separator = function.Part(p + 1);
        for (; i + 1 < limit && i < arguments.size(); ++i) {
            WriteArgument(os, arguments, i);
            format_stream::WriteWithArguments(separator, os, args);
        }
        if (i < arguments.size()) WriteArgument(os, arguments, i);
        if (holderCount > kMaxRepeated) {
            format_stream::WriteWithArguments(separator, os, args);
            os << "...<more>...";
        }
        if (p + 2 <= entries) format_stream::WriteWithArguments(function.Part(p + 2), os, args);
        break;
    }
    return true;
}

} // namespace script
