// Test helper: what is wrong with an HTML page, as python3's html.parser reads its tags: an end tag before
// its start, an element closed while one inside it is still open, an element never closed, text outside the
// body, and top elements other than html holding head and then body.
#pragma once

#include <string>

#include "foundation/testing/python_check.h"

namespace testing_support {

inline constexpr const char* kHtmlCheckScript = R"(import sys
from html.parser import HTMLParser
VOID = {'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr'}
class Check(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.problems, self.top = [], [], []
    def handle_starttag(self, tag, attrs):
        if tag in VOID:
            return
        if len(self.open) < 2:
            self.top.append(tag)
        self.open.append(tag)
    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if tag not in self.open:
            self.problems.append('</%s> before its start' % tag)
            return
        if self.open[-1] != tag:
            self.problems.append('</%s> while <%s> inside it is open' % (tag, self.open[-1]))
        while self.open.pop() != tag:
            pass
    def handle_data(self, data):
        if data.strip() and 'body' not in self.open and 'head' not in self.open:
            self.problems.append('text outside the body: %r' % data.strip())
check = Check()
with open(sys.argv[1], encoding='utf-8', errors='replace') as page:
    check.feed(page.read())
check.close()
for tag in reversed(check.open):
    check.problems.append('<%s> never closed' % tag)
if check.top[:1] != ['html'] or [t for t in check.top[1:] if t in ('head', 'body')] != ['head', 'body']:
    check.problems.append('top elements ' + ' '.join(check.top))
print('\n'.join(check.problems))
)";

// The problems, one a line; empty for a well-formed page. A failure to run the parser is a test failure.
inline std::string HtmlProblems(const std::string& page) {
    std::string out = PythonCheckOutput(kHtmlCheckScript, page, "page.html");
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

} // namespace testing_support
