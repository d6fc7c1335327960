// The engine's text channels to a person: the status line and the syntax-error warning stream.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "foundation/string_stream.h"

// Where status texts go: the workbench's status bar, standard error in the headless runner.
using StatusSink = std::function<void(const std::string&)>;
// Installs the status sink (empty restores the default, standard error) and gives the previous one.
StatusSink SetStatusSink(StatusSink sink);
void ShowStatusText(const std::string& text);

// An output stream whose collected text is shown as a warning message box each time it is flushed
// (also by an end of line); the channel for script and command errors.
class KSyntaxStream : public std::ostream {
public:
    KSyntaxStream();
    ~KSyntaxStream() override;
    KSyntaxStream(const KSyntaxStream&) = delete;
    KSyntaxStream& operator=(const KSyntaxStream&) = delete;

private:
    class Buf;
    std::unique_ptr<Buf> buf_;
};

// The program-wide syntax stream. Writers on several threads must each write whole messages under
// SyntaxStreamLock.
KSyntaxStream& SyntaxStream();
std::unique_lock<std::recursive_mutex> SyntaxStreamLock();
