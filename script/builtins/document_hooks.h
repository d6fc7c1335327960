// What the session document tells the built-in library while it reads a file: that the file's programs
// are about to run (they lose their trust until the person agrees), and what the file recorded of the
// variables each script program reads and assigns (runscript declares them until it has run).
#pragma once

namespace script {

// Installs both hooks of the session document; the program start calls it once, before any file is read.
void InstallDocumentHooks();

} // namespace script
