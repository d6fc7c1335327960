/*
 * Steps a script program statement by statement and maps the statement due next to a source line.
 * Load compiles the text and builds a list of nodes in text order, plus an index from node pointer
 * to list place; Start, Step and Continue ask the program for its next node and look up its line
 * there. Load must come before Start, which gives -1 on an empty list. Once a run has ended or
 * thrown, the current line is -1 and Step does nothing until the next Start.
 */
#include "script/ide/debug_stepper.h"

#include <algorithm>

#include "foundation/arg_string.h"
#include "foundation/progress_link.h"
#include "script/core/statements.h"

void DebugStepper::SetProgram(script::KProgram program) {
    program_ = std::move(program);
    nodes_.clear();
    index_.clear();
    ended_ = true;
    currentLine_ = -1;
}

void DebugStepper::Load(const std::string& source) {
    nodes_.clear();
    index_.clear();
    ended_ = true;
    currentLine_ = -1;
    // The copy is made before compiling because the node positions are measured from the start of
    // this string below. The lists were emptied first, so a syntax error leaves nothing to step
    // through.
    source_ = source;
    script::parser::NodePositions positions;
    program_.SetSource(source_, &positions);
    // Lines by one pass over the text: positions come in parse order, not text order.
    std::sort(positions.begin(), positions.end(),
              [](const auto& a, const auto& b) { return a.position < b.position; });
    const char* base = source_.data();
    int line = 0;
    const char* at = base;
    for (auto& p : positions) {
        if (!p.node || !p.position) continue;
        const char* to = std::clamp(p.position, base, base + source_.size());
        line += static_cast<int>(std::count(at, to, '\n'));
        at = to;
        p.line = line;
        p.breakpoint = false;
        nodes_.push_back(std::move(p));
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        index_.emplace(nodes_[i].node.get(), i);
}

const script::parser::NodePosition* DebugStepper::NodeOf(const script::KExpressionImpl* node) const {
    auto it = index_.find(node);
    return it == index_.end() ? nullptr : &nodes_[it->second];
}

int DebugStepper::LineOfNext() {
    if (ended_) return -1;
    script::KExpressionImpl* next = program_.NextStep();
    if (!next) {
        ended_ = true;
        currentLine_ = -1;
        return -1;
    }
    // A node the parser did not list (a part of a statement) keeps the line of its statement.
    if (const auto* n = NodeOf(next)) currentLine_ = n->line;
    return currentLine_;
}

int DebugStepper::Start() {
    executed_ = 0;
    if (!program_.IsDefined() || nodes_.empty()) {
        ended_ = true;
        currentLine_ = -1;
        return -1;
    }
    program_.Reset();
    ended_ = false;
    // Fallback for LineOfNext, which keeps this line if the program's first node is not in the
    // list.
    currentLine_ = nodes_.front().line;
    return LineOfNext();
}

int DebugStepper::Step() {
    if (ended_) return -1;
    script::KExpressionImpl* ran = nullptr;
    try {
        ran = program_.Step();
    } catch (...) {
        ended_ = true;
        currentLine_ = -1;
        throw;
    }
    ++executed_;
    // A return ends the program where it stands.
    if (!ran || dynamic_cast<script::ReturnExpression*>(ran)) {
        ended_ = true;
        currentLine_ = -1;
        return -1;
    }
    return LineOfNext();
}

int DebugStepper::Continue(const ProgressLink& progress) {
    int line = currentLine_;
    std::size_t sinceReport = 0;
    // A step runs before a breakpoint is tested, so continuing from a breakpoint moves past it
    // instead of stopping at once.
    while (!ended_ && progress.KeepGoing()) {
        line = Step();
        if (line < 0) break;
        if (++sinceReport == 1000) {
            sinceReport = 0;
            if (progress.IsAttached())
                // Numbered from 1, as the editor's margin numbers its lines.
                progress.SetStatusText(ArgString(LoadResString(192)).Arg(executed_).Arg(line + 1).text);
        }
        const script::KExpressionImpl* next = program_.NextStep();
        if (const auto* n = NodeOf(next); n && n->breakpoint) break;
    }
    return ended_ ? -1 : line;
}

bool DebugStepper::ToggleBreakpoint(int line) {
    // Nodes are in text order, so with two statements on the line only the first is flipped, while
    // ClearBreakpoint clears both.
    for (auto& n : nodes_)
        if (n.line == line) {
            n.breakpoint = !n.breakpoint;
            return true;
        }
    return false;
}

void DebugStepper::ClearBreakpoint(int line) {
    for (auto& n : nodes_)
        if (n.line == line) n.breakpoint = false;
}

bool DebugStepper::HasStatementOn(int line) const {
    return std::any_of(nodes_.begin(), nodes_.end(), [line](const auto& n) { return n.line == line; });
}
