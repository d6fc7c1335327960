// The script editor's statement stepper: the statements of a debug program with their lines and
// breakpoints, run one at a time or up to the next breakpoint.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "script/core/parser.h"
#include "script/core/program.h"

class ProgressLink;

class DebugStepper {
public:
    DebugStepper() = default;
    explicit DebugStepper(script::KProgram program) : program_(std::move(program)) {}

    void SetProgram(script::KProgram program);
    const script::KProgram& Program() const { return program_; }

    // Compiles the source into the program and lists its statements with their 0-based lines, none with
    // a breakpoint. A syntax error leaves to the caller; its positions refer to `Source()`.
    void Load(const std::string& source);
    const std::string& Source() const { return source_; }

    // Resets the run; the line of the first statement, -1 when there is none.
    int Start();
    // Runs one statement; the line of the next one, -1 at the end. Script errors leave to the caller.
    int Step();
    // Runs until a statement on a breakpoint line is next, the end (-1) or the link asks to stop; every
    // 1000 statements the status text tells how far it got. The current line.
    int Continue(const ProgressLink& progress);

    // Inverts the breakpoint of the first statement on the line; false when no statement starts there.
    bool ToggleBreakpoint(int line);
    void ClearBreakpoint(int line);
    bool HasStatementOn(int line) const;

    // -1 when the program has ended or has not started.
    int CurrentLine() const { return currentLine_.load(); }
    std::size_t Executed() const { return executed_; }
    std::size_t StatementCount() const { return nodes_.size(); }

private:
    int LineOfNext();
    const script::parser::NodePosition* NodeOf(const script::KExpressionImpl* node) const;

    script::KProgram program_;
    std::string source_;
    script::parser::NodePositions nodes_;
    std::unordered_map<const script::KExpressionImpl*, std::size_t> index_;
    bool ended_ = true;
    std::atomic<int> currentLine_{-1};
    std::size_t executed_ = 0;
};
