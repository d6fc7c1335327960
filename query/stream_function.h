// The mix-in of leaf queries that print themselves as the script call which builds them again.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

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
// Report mode: the function's report template with its placeholders filled by the arguments. In the
// source form, the arguments as a program prints them: separated by ", ", each without parentheses around
// the whole of it.
std::ostream& PrintStreamCall(std::ostream& os, const script::KFunction& function,
                              const KStreamFunction& args);

// While it lives, the queries printed to the stream take their source form: the text a program prints
// back once the query's text has been read into it, so that a program holding a query (a command a
// dialog built) prints the same before and after its session is saved and opened. The query's own text
// form, shown to the person and kept in documents, is left as it is.
class QuerySourceForm {
public:
    explicit QuerySourceForm(std::ostream& os);
    ~QuerySourceForm();
    QuerySourceForm(const QuerySourceForm&) = delete;
    QuerySourceForm& operator=(const QuerySourceForm&) = delete;

private:
    std::ostream& os_;
    long previous_;
};
bool IsQuerySourceForm(std::ostream& os);

// The text `print` writes to a stream formatted as `like`, as a call's argument in a program: without
// the parentheses around the whole of it.
std::string ArgumentText(std::ostream& like, const std::function<void(std::ostream&)>& print);
