// How the process's heap hands memory back to the system.
#pragma once

namespace foundation {

// Blocks of a few megabytes (a small study's working matrices, a result's columns) come from the heap, and
// the heap keeps some tens of megabytes it no longer uses: a calculation repeated in a script then reuses
// them, where it would otherwise take fresh pages from the system on every call, and what the heap keeps
// no longer depends on the sizes freed before. Larger blocks are mapped and given back on their own. Called
// once, first thing in main.
void KeepHeapForReuse();

// Hands the free pages of the heap back to the system, in every arena: thousands of windows closed leave
// their memory free inside the heap, where it stays counted against the process until the same sizes are
// asked for again. Costs some milliseconds; meant for after a session's windows went.
void GiveFreedMemoryBack();

} // namespace foundation
