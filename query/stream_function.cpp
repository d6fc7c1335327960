// Printing leaf queries as script calls, in the plain form that rebuilds them and in the report form.
#include "query/stream_function.h"

#include <ostream>
#include <sstream>

#include "foundation/text_template.h"
#include "script/core/function.h"
#include "script/core/report_mode.h"

// Chooses between three forms: the report template, the plain call and the source form. Argument
// indexes passed to PrintArgument run from 0 to ParameterCount() - 1.
std::ostream& PrintStreamCall(std::ostream& os, const script::KFunction& function,
                              const KStreamFunction& args) {
    const std::size_t count = function.ParameterCount();
    if (script::IsReportMode(os) && function.HasTemplate()) {
        // The list calls back into args when the template asks for an argument. It holds a
        // reference, so it must not outlive this call.
        const format_stream::ArgumentList list{
            count, [&args](std::ostream& o, std::size_t i) { args.PrintArgument(o, i); }};
        format_stream::WriteWithArguments(function.Part(0), os, list);
        return os;
    }
    os << function.GetName();
    // A function without parameters prints as its bare name, with no "()".
    if (count == 0) return os;
    os << '(';
    const bool source = IsQuerySourceForm(os);
    for (std::size_t i = 0; i < count; ++i) {
        if (!source) {
            if (i) os << ',';
            args.PrintArgument(os, i);
            continue;
        }
        if (i) os << ", ";
        // Each argument goes through a buffer first, because its outer parentheses can only be
        // dropped once its whole text is known.
        os << ArgumentText(os, [&args, i](std::ostream& o) { args.PrintArgument(o, i); });
    }
    return os << ')';
}

namespace {

// xalloc hands out a new slot at each call, so the static keeps one index for the whole program;
// setting and testing the flag must use the same slot.
int SourceFormIndex() {
    static const int index = std::ios_base::xalloc();
    return index;
}

} // namespace

// Remembers the old flag so that nested objects on one stream work: the inner one restores 1, the
// outer one the value before it. The stream must outlive the object.
QuerySourceForm::QuerySourceForm(std::ostream& os) : os_(os), previous_(os.iword(SourceFormIndex())) {
    os_.iword(SourceFormIndex()) = 1;
}

QuerySourceForm::~QuerySourceForm() {
    os_.iword(SourceFormIndex()) = previous_;
}

bool IsQuerySourceForm(std::ostream& os) {
    // Report mode wins over the flag. A stream that was never marked reads 0, the initial value of
    // an iword slot.
    return os.iword(SourceFormIndex()) != 0 && !script::IsReportMode(os);
}

std::string ArgumentText(std::ostream& like, const std::function<void(std::ostream&)>& print) {
    std::ostringstream buffer;
    // copyfmt carries over the iword slots along with precision and flags, so queries printed into
    // the buffer still see the source form.
    buffer.copyfmt(like);
    print(buffer);
    std::string text = buffer.str();
    // As the program prints the argument of a call, once the text is read into it.
    if (text.size() >= 2 && text.front() == '(') text = text.substr(1, text.size() - 2);
    return text;
}
