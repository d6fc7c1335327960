// The palette functions on a set of graphic parameters with the five built-in palettes: counts, current
// palettes, range checks in their order, colour percentages written into a script array, and the refused
// "db_runscript".
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/progress_link.h"
#include "script/builtins/palette_functions.h"
#include "script/core/program.h"
#include "session/matrix_repr.h"
#include "session/session.h"

using session::Graph;
using session::Session;

namespace {

// Gives a script a session with the palette functions registered on its own graph, so palettes can
// be checked from the script side and directly through the graph.
class PaletteSession {
public:
    PaletteSession() {
        // Joins the five built-in palettes as number 6. Its three unequal channels would expose a
        // swapped colour order.
        graph.AddPalette()->SetAbsentColour(ColorRef(255, 128, 0));
        script::RegisterPaletteFunctions(session, &graph, nullptr);
    }

    // Returns the printed result, an empty string if the program has no result value, or the
    // message after "error: ". The prefix keeps a failure from passing for a printed string.
    std::string Run(const std::string& text) {
        try {
            script::KProgram p = session.NewProgram();
            p.SetSource(text);
            p.Run(ProgressLink());
            std::ostringstream os;
            if (script::KObject* r = p.GetResultValue()) r->Print(os);
            return os.str();
        } catch (const std::exception& e) {
            std::string message = e.what();
            // Trailing line feeds are dropped so the expected messages can be written without
            // them.
            while (!message.empty() && message.back() == '\n')
                message.pop_back();
            return "error: " + message;
        }
    }

    // Declared before the session because the registered functions are given its address: members
    // are destroyed in reverse order, so the graph outlives the session.
    Graph graph;
    Session session;
};

TEST(PaletteFunctions, ColourPercentTruncates) {
    // The values sit around the truncation steps: 2 * 100 / 255 is 0.78 and gives 0, 3 gives 1.18
    // and so 1, and 254 gives 99.6 and so 99. Only 255 reaches 100.
    const int bytes[] = {0, 1, 2, 3, 128, 254, 255};
    const int percent[] = {0, 0, 0, 1, 50, 99, 100};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(script::ColourPercent(bytes[i]), percent[i]) << bytes[i];
}

TEST(PaletteFunctions, ScriptsReadThePalettes) {
    struct Case {
        const char* text;
        const char* printed;
    };
    // Packing three percentages into one integer checks all channels at once: 255, 128, 0 become
    // 100, 50, 0 and so 1005000. Palette numbers run from 1 to 6 here, making 0 and 7 the nearest
    // refused ones, and values from 0 to 1. The smallest integer is tried because subtracting 1
    // from it to form an index would overflow, so the range check has to come first.
    const Case cases[] = {
        {"CountPalette()", "6"},
        {"GetValuePalette()", "4"},
        {"GetErrorPalette()", "1"},
        {"integer a[]; GetPaletteAbsent(6, a); a[1] * 10000 + a[2] * 100 + a[3]", "1005000"},
        {"integer a[]; GetPaletteColour(1, 0.0, a); a[3]", "0"},
        {"integer a[]; GetPaletteColour(7, 0.5, a)", "error: Palette number out of range."},
        {"integer a[]; GetPaletteColour(0, 0.5, a)", "error: Palette number out of range."},
        // The number is checked before the value.
        {"integer a[]; GetPaletteColour(9, 2.0, a)", "error: Palette number out of range."},
        {"integer a[]; GetPaletteColour(1, 1.01, a)", "error: Palette value out of range."},
        {"integer a[]; GetPaletteColour(1, -0.01, a)", "error: Palette value out of range."},
        {"integer a[]; GetPaletteAbsent(-2147483647 - 1, a)", "error: Palette number out of range."},
        // Runs nothing and succeeds, whatever it is given: its text result is left empty.
        {"string f = \"x\"; string g = \"\"; db_runscript(f, g)", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PaletteSession s;
        EXPECT_EQ(s.Run(c.text), c.printed);
    }
}

TEST(PaletteFunctions, WhiteOfTheGrayScaleIsAHundredPercent) {
    PaletteSession s;
    // Index 0 in the graph is palette number 1 in scripts. The expected number is computed from
    // the graph's own colour, so the test compares both routes and does not fix the colour itself.
    const ColorRef top = s.graph.GetPalette(0)->ColourAt(1.0f);
    const std::string expected =
        std::to_string(script::ColourPercent(top.Red()) * 10000 + script::ColourPercent(top.Green()) * 100 +
                       script::ColourPercent(top.Blue()));
    EXPECT_EQ(s.Run("integer a[]; GetPaletteColour(1, 1.0, a); a[1] * 10000 + a[2] * 100 + a[3]"), expected);
}

} // namespace
