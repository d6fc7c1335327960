// Debug stream: line hand-over at newline and buffer end, the stop watch's line, whole lines from two
// threads.
#include "foundation/debug_stream.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects what debug streams hand over while it lives. Declare it ahead of the streams under
// test, so that it outlives them.
class RecordingDebugSink {
public:
    RecordingDebugSink() {
        // The sink holds a pointer to this object, so the object must stay where it is until the
        // destructor puts the earlier sink back.
        previous_ = SetDebugSink([this](std::string_view s) { lines.emplace_back(s); });
    }
    ~RecordingDebugSink() { SetDebugSink(std::move(previous_)); }
    // One element per hand-over, not per line of text. No lock guards it, so sink calls must not
    // overlap.
    std::vector<std::string> lines;

private:
    DebugSink previous_;
};

} // namespace

TEST(DebugStream, LongLineIsHandedOverInBufferSizedParts) {
    RecordingDebugSink rec;
    DebugStream() << std::string(600, 'x') << std::endl;
    // The buffer passes on 511 characters when full; the other 600 - 511 = 89 leave with the
    // newline.
    ASSERT_EQ(rec.lines.size(), 2u);
    EXPECT_EQ(rec.lines[0], std::string(511, 'x'));
    EXPECT_EQ(rec.lines[1], std::string(89, 'x') + "\n");
}

TEST(DebugStream, PieceWithNewlineGoesOutWholeAndShortTextWaits) {
    RecordingDebugSink rec;
    {
        DebugStream out;
        out << "open";
        EXPECT_TRUE(rec.lines.empty());
        // The newline sends the waiting "open" and this whole piece, including the "cd" behind the
        // newline. Nothing is left over to join "tail".
        out << " ab\ncd";
        out << "tail" << std::flush;
    }
    EXPECT_EQ(rec.lines, (std::vector<std::string>{"open ab\ncd", "tail"}));
}

TEST(DebugStream, StopWatchWritesLabelThenMilliseconds) {
    RecordingDebugSink rec;
    { StopWatch unlabelled; }
    { StopWatch labelled("Recalc: "); }
    ASSERT_EQ(rec.lines.size(), 2u);
    // The watch writes when it is destroyed, at the closing brace of its block.
    EXPECT_TRUE(std::regex_match(rec.lines[0], std::regex("[0-9]+\n"))) << rec.lines[0];
    EXPECT_TRUE(std::regex_match(rec.lines[1], std::regex("Recalc: [0-9]+\n"))) << rec.lines[1];
}

TEST(DebugStream, LinesFromTwoThreadsArriveWhole) {
    RecordingDebugSink rec;
    const int perThread = 300;
    // Each line is built from several pieces in a temporary stream of its own, so the pieces of
    // the two threads must not mix.
    auto writer = [perThread](char tag) {
        for (int i = 0; i < perThread; ++i)
            DebugStream() << tag << " line " << i << std::endl;
    };
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();
    ASSERT_EQ(rec.lines.size(), 2u * perThread);
    int nextA = 0, nextB = 0;
    for (const std::string& line : rec.lines) {
        // The threads may interleave in any order, but the lines of one writer must keep theirs,
        // hence a counter for each.
        int& next = line[0] == 'A' ? nextA : nextB;
        EXPECT_EQ(line, std::string(1, line[0]) + " line " + std::to_string(next) + "\n");
        ++next;
    }
    EXPECT_EQ(nextA, perThread);
    EXPECT_EQ(nextB, perThread);
}
