// Reading one base64 payload of the session document with the checks of its reader.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "foundation/base64.h"
#include "foundation/binary_stream.h"
#include "foundation/xml_reader.h"

namespace session {

// Runs body(BinaryReader&) over the current element's payload. The body returns the text of a problem it
// found (empty when the payload is sound). Any problem, a failed stream or an exception becomes the
// reader's error: the problem's own text, else "Unable to read vector.". True when the payload was sound.
template <class Body> bool ReadStoredPayload(XmlReader& r, Body body) {
    if (!r.Ok() || !r.StreamOk()) return false;
    r.ClearAttributesReadable();
    std::string problem;
    try {
        XmlBase64ReadScope scope(r);
        problem = body(scope.Reader());
    } catch (const std::bad_alloc&) {
        problem = "Unable to read vector.";
    } catch (const std::exception& e) {
        problem = e.what();
    } catch (...) {
        problem = "Unknown errors.";
    }
    if (problem.empty() && r.Ok() && r.StreamOk()) return true;
    r.Stream().clear();
    r.Error(problem.empty() ? std::string("Unable to read vector.") : problem);
    return false;
}

} // namespace session
