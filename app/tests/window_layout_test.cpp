// The window layout of a session file that holds damage: whatever line of the layout is lost, cut short or
// garbled, the windows and profiles of every other entry come back as they were saved, and what the damage
// cost is told. At the desktop, a session of 41 windows with one window's placement lost opens all of them.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/tests/first_use_test_support.h"
#include "app/tests/person_road.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/mdi_tabs.h"
#include "app/workbench/windows/plot_frame.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "foundation/testing/document_compare.h"
#include "session/action_manager.h"
#include "session/curve_list.h"
#include "session/subset.h"

namespace window_layout_test {

namespace fs = std::filesystem;
using testing_support::FileBytes;

// A saved session split around its window layout: the layout's lines, from its start tag to its end tag,
// without their CR LF.
struct Layout {
    std::string before, after;
    std::vector<std::string> lines;

    std::string File(const std::vector<std::string>& changed) const {
        std::string text = before;
        for (const std::string& line : changed)
            text += line + "\r\n";
        return text + after;
    }
};

Layout LayoutOf(const std::string& file) {
    Layout layout;
    const std::size_t from = file.find("<MdiWindows"), end = file.find("</MdiWindows>\r\n");
    if (from == std::string::npos || end == std::string::npos) return layout;
    const std::size_t to = end + std::string_view("</MdiWindows>\r\n").size();
    layout.before = file.substr(0, from);
    layout.after = file.substr(to);
    for (std::size_t at = from; at < to;) {
        const std::size_t eol = file.find("\r\n", at);
        layout.lines.push_back(file.substr(at, eol - at));
        at = eol + 2;
    }
    return layout;
}

// One entry of a layout: a subset's profiles or one of its windows, with the lines it spans and the line
// that names its subset, whose damage takes it along. Its text leaves out the flags of a window that follow
// the window in front, which a damaged entry may have been.
struct LayoutEntry {
    std::string subset;
    std::size_t head = 0, first = 0, last = 0;
    std::string text;

    bool Touches(std::size_t line) const { return line == head || (line >= first && line <= last); }
};

std::vector<LayoutEntry> EntriesOf(const std::vector<std::string>& lines) {
    static const std::regex front(" Focus=\"[01]\" Maximized=\"[01]\"");
    std::vector<LayoutEntry> entries;
    std::string subset;
    std::size_t head = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("<Subset Name=\"")) {
            subset = line.substr(14, line.find('"', 14) - 14);
            head = i;
            continue;
        }
        const char* end = line == "<Curves>"            ? "</Curves>"
                          : line.starts_with("<Frame ") ? "</Frame>"
                          : line.starts_with("<Plot ")  ? "</Plot>"
                                                        : nullptr;
        if (!end) continue;
        LayoutEntry entry{subset, head, i, i, {}};
        for (; entry.last < lines.size(); ++entry.last) {
            entry.text += std::regex_replace(lines[entry.last], front, "") + "\n";
            if (lines[entry.last] == end) break;
        }
        i = entry.last;
        entries.push_back(std::move(entry));
    }
    return entries;
}

class WindowLayoutTest : public first_use_support::FirstUseTest {
protected:
    frame::SessionFileCommands& Files() { return frame_->FileCommands(); }
    const session::KSubsetAccess* Subset(const std::string& name) {
        for (const session::KSubsetAccess& s : S().Subsets())
            if (!s.IsEmpty() && s.GetVariable() && s.GetName() == name) return &s;
        return nullptr;
    }
    // Subsets s1 ... sN of three genes by two arrays besides the complete set, each in its data-matrix
    // window.
    void MakeSubsets(int n) {
        Generate(30, 6, [](std::uint32_t r, std::uint32_t c) { return static_cast<float>(r * 6 + c) / 10; });
        ASSERT_NE(MainView(), nullptr);
        AddCommand("integer i; for i = 1 to " + std::to_string(n) +
                   " do { CreateVar(\"s\" + str(i), \"SUBSET\"); MakeSubset(SubsetByName(\"s\" + str(i)), "
                   "'Complete set', SetQuery(1, 2, 3), SetQuery(1, 2)); } 0");
        ASSERT_EQ(SubsetsInWindows(), n + 1);
    }
    // The subsets that have their data-matrix window, built or not yet.
    int SubsetsInWindows() {
        int n = 0;
        for (const session::KSubsetAccess& s : S().Subsets())
            n += !s.IsEmpty() && s.FindAnalysisView(Dendrogram::kTypeId, true) ? 1 : 0;
        return n;
    }
    // A plot window of s1 that shows a profile, which the complete set's data matrix shows too.
    void AddProfiles() {
        const session::KSubsetAccess* s1 = Subset("s1");
        const session::KSubsetAccess* complete = Subset("Complete set");
        ASSERT_TRUE(s1 && complete);
        frame::PlotFrame* plot = frame::OpenPlotView(*frame_, *s1, true);
        ASSERT_NE(plot, nullptr);
        script::KProgram program = S().NewProgram();
        ASSERT_TRUE(program.SetSource("Column(LayerByName(\"L\"), 3)"));
        program.Run(ProgressLink());
        session::ActionList actions;
        plot->AddProfile(session::CurveItem(program, 0x00AA0000, false), actions);
        S().RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
        ASSERT_NE(complete->GetCurves(true).Add(session::CurveItem(program, 0x0000AA00, false)), nullptr);
        Idle();
    }
};

// Each line of the layout in turn is lost, cut short, garbled or doubled, and each entry and each subset's
// part is given twice, and the file opened: the session opens, every entry the damage did not touch comes
// back and saves again as it was, and when anything of the layout did not come back as saved, the person is
// told.
TEST_F(WindowLayoutTest, WhateverLineOfTheLayoutIsDamagedTheOtherEntriesComeBackAndTheLossIsTold) {
    MakeSubsets(3);
    AddProfiles();
    const fs::path saved = folder_ / "windows.tvs", damaged = folder_ / "damaged.tvs",
                   again = folder_ / "again.tvs";
    SaveAs(saved);
    const Layout layout = LayoutOf(FileBytes(saved));
    const std::vector<LayoutEntry> entries = EntriesOf(layout.lines);
    // The complete set's profiles and window, three subsets' windows, and s1's plot window.
    ASSERT_GE(entries.size(), 9u) << layout.File(layout.lines);
    const auto texts = [](const std::vector<LayoutEntry>& list) {
        std::vector<std::string> all;
        for (const LayoutEntry& e : list)
            all.push_back(e.subset + "\n" + e.text);
        std::sort(all.begin(), all.end());
        return all;
    };
    // A damaged layout, the entries its damage touched, and whether it is a layout whole in itself, which
    // reads without a word: a profile's line lost or doubled, a plot window or the profiles given twice.
    struct Damage {
        std::string what;
        std::vector<std::string> lines;
        std::function<bool(const LayoutEntry&)> touched;
        bool whole = false;
    };
    std::vector<Damage> damages;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const std::string& line = layout.lines[i];
        const auto touches = [i](const LayoutEntry& e) { return e.Touches(i); };
        Damage lost{"lost line " + line, layout.lines, touches, line.starts_with("<Curve ")};
        lost.lines.erase(lost.lines.begin() + static_cast<long>(i));
        Damage cut{"cut line " + line, layout.lines, touches};
        cut.lines[i].resize(line.size() > 3 ? line.size() - 3 : 0);
        Damage garbled{"garbled line " + line, layout.lines, touches};
        garbled.lines[i][line.size() / 2] = '"';
        Damage doubled{"doubled line " + line, layout.lines, touches, line.starts_with("<Curve ")};
        doubled.lines.insert(doubled.lines.begin() + static_cast<long>(i), line);
        for (Damage* d : {&lost, &cut, &garbled, &doubled})
            damages.push_back(std::move(*d));
    }
    const auto nothing = [](const LayoutEntry&) { return false; };
    for (const LayoutEntry& e : entries) {
        const auto itself = [first = e.first](const LayoutEntry& x) { return x.first == first; };
        Damage twice{"entry twice:\n" + e.text, layout.lines, itself, !e.text.starts_with("<Frame ")};
        twice.lines.insert(twice.lines.begin() + static_cast<long>(e.last + 1),
                           layout.lines.begin() + static_cast<long>(e.first),
                           layout.lines.begin() + static_cast<long>(e.last + 1));
        damages.push_back(std::move(twice));
        // The whole of a subset's part of the layout, once for each subset.
        if (e.first == e.head + 1) {
            std::size_t end = e.last;
            while (layout.lines[end] != "</Subset>")
                ++end;
            Damage subset{"subset twice: " + e.subset, layout.lines, nothing};
            subset.lines.insert(subset.lines.begin() + static_cast<long>(end + 1),
                                layout.lines.begin() + static_cast<long>(e.head),
                                layout.lines.begin() + static_cast<long>(end + 1));
            damages.push_back(std::move(subset));
        }
    }
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << layout.File(d.lines);
        std::string told;
        {
            testing_support::ScopedBoxAnswers boxes;
            ASSERT_TRUE(Files().LoadSessionFile(damaged));
            Idle();
            ASSERT_LE(boxes.Count(), 1u);
            if (boxes.Count()) told = boxes.Asked()[0].text;
        }
        ASSERT_EQ(S().RowCount(), 30);
        SaveAs(again);
        const std::vector<LayoutEntry> back = EntriesOf(LayoutOf(FileBytes(again)).lines);
        std::multimap<std::string, std::string> found;
        for (const LayoutEntry& e : back)
            found.emplace(e.subset, e.text);
        for (const LayoutEntry& e : entries) {
            if (d.touched(e)) continue;
            auto [from, to] = found.equal_range(e.subset);
            const auto same = std::find_if(from, to, [&](const auto& f) { return f.second == e.text; });
            EXPECT_NE(same, to) << "lost from " << e.subset << ":\n" << e.text << "told: " << told;
            if (same != to) found.erase(same);
        }
        if (texts(back) != texts(entries) && !d.whole)
            EXPECT_NE(told, "") << "the layout came back otherwise, untold";
    }
}

// At the desktop: a study's session of 41 data-matrix windows whose file lost the placement line of the
// 24th window opens through File > Load Session with every window, the box answered with its OK button tells
// which window opens where a new one would, and Save Session As writes all 41 again, each of the others as
// the file held it.
TEST_F(WindowLayoutTest, AFileOfManyWindowsThatLostOnePlacementOpensAndSavesThemAll) {
    MakeSubsets(40);
    const fs::path saved = folder_ / "study.tvs", damaged = folder_ / "study damaged.tvs",
                   again = folder_ / "study again.tvs";
    SaveAs(saved);
    frame::SessionFileCommands::SetDialogAnswer({});
    const Layout layout = LayoutOf(FileBytes(saved));
    const std::vector<LayoutEntry> entries = EntriesOf(layout.lines);
    const auto hit = std::find_if(entries.begin(), entries.end(), [](const LayoutEntry& e) {
        return e.subset == "s23" && e.text.starts_with("<Frame ");
    });
    ASSERT_NE(hit, entries.end());
    ASSERT_TRUE(layout.lines[hit->first + 1].starts_with("<Window "));
    std::vector<std::string> lines = layout.lines;
    lines.erase(lines.begin() + static_cast<long>(hit->first + 1));
    std::ofstream(damaged, std::ios::binary) << layout.File(lines);

    {
        testing_support::ModalAnswers answers(
            {testing_support::AcceptFile(damaged.string()), testing_support::ClickButton(message_box::IdOk)});
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"File", "Load Session..."}));
        ASSERT_TRUE(answers.WaitUntilDone());
        ASSERT_EQ(answers.Texts().size(), 2u);
        EXPECT_TRUE(answers.Texts()[1].starts_with(
            "A window of subset 's23' did not read as stored: it opens where a new window would.\n"))
            << answers.Texts()[1];
    }
    Idle();
    EXPECT_EQ(frame_->Tabs()->Titles().size(), 41);
    EXPECT_EQ(SubsetsInWindows(), 41);

    {
        testing_support::ModalAnswers answers({testing_support::AcceptFile(again.string())});
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"File", "Save Session As..."}));
        ASSERT_TRUE(answers.WaitUntilDone());
    }
    Idle();
    const std::vector<LayoutEntry> back = EntriesOf(LayoutOf(FileBytes(again)).lines);
    ASSERT_EQ(back.size(), entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        SCOPED_TRACE(entries[k].subset + "\n" + entries[k].text);
        EXPECT_EQ(back[k].subset, entries[k].subset);
        if (static_cast<std::size_t>(hit - entries.begin()) != k) EXPECT_EQ(back[k].text, entries[k].text);
    }
}

// A layout whose end tag came loose and stands after the first subset's part: the subsets after it are
// read as a layout of their own, and what the damage cost in the first part is told as well as the rest.
TEST_F(WindowLayoutTest, ALayoutThatEndsBeforeItsLastSubsetsTellsTheDamageOfEveryPart) {
    MakeSubsets(2);
    const fs::path saved = folder_ / "windows.tvs", damaged = folder_ / "damaged.tvs";
    SaveAs(saved);
    const Layout layout = LayoutOf(FileBytes(saved));
    const std::vector<LayoutEntry> entries = EntriesOf(layout.lines);
    const auto hit = std::find_if(entries.begin(), entries.end(),
                                  [](const LayoutEntry& e) { return e.text.starts_with("<Frame "); });
    ASSERT_NE(hit, entries.end());
    ASSERT_TRUE(layout.lines[hit->first + 1].starts_with("<Window "));
    std::vector<std::string> lines = layout.lines;
    const auto subsetEnd = std::find(lines.begin() + static_cast<long>(hit->last), lines.end(), "</Subset>");
    ASSERT_NE(subsetEnd, lines.end());
    const std::string end = lines.back();
    ASSERT_EQ(end, "</MdiWindows>");
    lines.pop_back();
    lines.insert(subsetEnd + 1, end);
    lines.erase(lines.begin() + static_cast<long>(hit->first + 1));
    std::ofstream(damaged, std::ios::binary) << layout.File(lines);

    std::string told;
    {
        testing_support::ScopedBoxAnswers boxes;
        ASSERT_TRUE(Files().LoadSessionFile(damaged));
        Idle();
        ASSERT_EQ(boxes.Count(), 1u);
        told = boxes.Asked()[0].text;
    }
    EXPECT_NE(told.find("A window of subset '" + hit->subset +
                        "' did not read as stored: it opens where a new window would.\n"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("The head of the window layout did not read: no window opens maximized.\n"),
              std::string::npos)
        << told;
    EXPECT_EQ(SubsetsInWindows(), 3);
}

} // namespace window_layout_test
