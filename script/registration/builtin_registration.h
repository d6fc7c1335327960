// The built-in function library of a session: the two registration lists, each in its fixed order, and
// the switch that makes every new session register them.
#pragma once

namespace session {
class Session;
} // namespace session

namespace script {

class FunctionTable;

// The built-in scope's functions, block by block. Families whose subsystem is not built yet are absent;
// each family has its own call at its place.
void RegisterMathFunctions(FunctionTable& builtins, session::Session& session);
// The user scope's functions, block by block.
void RegisterObjectFunctions(FunctionTable& user, session::Session& session);
// Both lists into the session's two scopes.
void RegisterBuiltinFunctions(session::Session& session);
// Makes every session constructed afterwards register both lists (the program does this at start-up).
void InstallBuiltinFunctions();

} // namespace script
