// "AddMainProfile": a profile computed by a script shown in the data-matrix window of a subset.
#pragma once

class SessionReader;

namespace script {

class FunctionTable;

void RegisterMainProfileFunction(FunctionTable& t, SessionReader* s);

} // namespace script
