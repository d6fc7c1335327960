// The built-in function library of a session: the two registration lists, each in its fixed order, and
// the switch that makes every new session register them.
#pragma once

class Session;

namespace script {

class FunctionTable;

// The built-in scope's functions, block by block. Families whose subsystem is not built yet are absent;
// each family has its own call at its place.
void RegisterMathFunctions(FunctionTable& builtins, Session& session);
// The user scope's functions, block by block.
void RegisterObjectFunctions(FunctionTable& user, Session& session);
// Both lists into the session's two scopes.
void RegisterBuiltinFunctions(Session& session);
// Makes every session constructed afterwards register both lists (the program does this at start-up).
void InstallBuiltinFunctions();

} // namespace script
