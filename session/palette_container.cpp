// The palette list and the palettes file.
//
// palettes.qxd: lines; "[PALETTE]" starts a palette, then the tags "{NAME}", "{ABSENTCOL}", "{BACKCOL}" and
// "{POINT}" each take the next line as their value (a name; "r g b"; "r g b"; "position r g b"). Other
// lines, and tags before the first "[PALETTE]", are ignored. A line counts up to its first CR or LF.
#include "session/palette_container.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <vector>

#include "foundation/arg_string.h"
#include "foundation/byte_sink.h"
#include "foundation/message_box.h"
#include "foundation/question.h"
#include "foundation/text_file.h"
#include "platform/folders.h"

namespace session {

namespace {

// Keeps the palette list and carries the user palettes to and from their text file. The
// constructor fills the first five places with the built-in palettes, loading appends behind them,
// and saving starts at place five. Load reads tag and value lines through NextLine, ParseColour
// and ParsePoint into one pending palette, which joins the list only if undamaged; the problems
// are gathered into a single warning. Save builds the whole text in memory before its one write,
// and SaveFile commits the file only after that write has succeeded.
constexpr std::uint32_t kSaveFailedText = 36005;
constexpr std::uint32_t kLineErrorText = 36006;
constexpr std::uint32_t kColourExpectedText = 36007;
constexpr std::uint32_t kPointExpectedText = 36008;
constexpr std::uint32_t kNameExpectedText = 36009;
constexpr std::uint32_t kUnreadableText = 36010;
constexpr std::uint32_t kPaletteLeftOutText = 36011;

// Lines longer than this were cut by the first versions; only the first 998 characters count.
constexpr std::size_t kMaxLine = 998;

// Only blanks and tabs are skipped, since NextLine has already cut the line breaks. The result may
// equal end, so callers test p < end before they read a character.
const char* SkipBlanks(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    return p;
}

// Reads whitespace-separated integers in the C locale; what follows them is ignored.
bool ParseInts(const char*& p, const char* end, int* values, int count) {
    for (int i = 0; i < count; ++i) {
        p = SkipBlanks(p, end);
        // std::from_chars takes no leading plus sign, so "+12" can be read only because the sign
        // is stepped over here.
        if (p < end && *p == '+') ++p;
        const auto [next, ec] = std::from_chars(p, end, values[i]);
        // Missing digits and a number past the range of int both end here. "1,2,3" fails at the
        // second number because a comma is no blank, while "1 2 3 x" passes for a count of 3.
        if (ec != std::errc()) return false;
        p = next;
    }
    return true;
}

// The colour is written only once all three numbers were read, so a failure leaves the caller's
// value as it was.
bool ParseColour(const std::string& line, ColorRef& colour) {
    const char* p = line.data();
    int v[3];
    if (!ParseInts(p, line.data() + line.size(), v, 3)) return false;
    // Each number keeps its low byte instead of being refused: 256 becomes 0, 300 becomes 44 and
    // -1 becomes 255.
    colour = ColorRef(static_cast<std::uint8_t>(v[0] & 0xFF), static_cast<std::uint8_t>(v[1] & 0xFF),
                      static_cast<std::uint8_t>(v[2] & 0xFF));
    return true;
}

bool ParsePoint(const std::string& line, PalettePoint& point) {
    const char* p = SkipBlanks(line.data(), line.data() + line.size());
    const char* end = line.data() + line.size();
    if (p < end && *p == '+') ++p;
    double position = 0;
    const auto [next, ec] = std::from_chars(p, end, position);
    // std::from_chars also accepts "inf" and "nan", so the position must be tested for being
    // finite as well as readable.
    if (ec != std::errc() || !std::isfinite(position)) return false;
    p = next;
    int v[3];
    if (!ParseInts(p, end, v, 3)) return false;
    // PalettePoint clamps the position, so 1.5 in the file becomes 1.
    point = PalettePoint(static_cast<float>(position), static_cast<std::uint8_t>(v[0] & 0xFF),
                         static_cast<std::uint8_t>(v[1] & 0xFF), static_cast<std::uint8_t>(v[2] & 0xFF));
    return true;
}

// The next line without its line break; false at the end of the input.
bool NextLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    // std::getline splits at LF only, so a line ended by CR LF still carries its CR. Without the
    // cut "[PALETTE]" and the tags would not compare equal.
    const std::size_t cut = line.find_first_of("\r\n");
    if (cut != std::string::npos) line.resize(cut);
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    return true;
}

void Report(const std::string& message, std::string* error) {
    if (error) *error = message;
    ShowMessageBox(ArgMessageBox(message, message_box::IconWarning));
}

std::string LineError(const std::string& source, std::size_t line, std::uint32_t what) {
    return ArgString(LoadResString(kLineErrorText)).Arg(source).Arg(line).Arg(LoadResString(what)).Text();
}

// The widest line, "255 255 255" with its line break, takes 12 characters, so the buffer has room
// to spare.
void AppendColourLine(std::string& out, ColorRef c) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%3d %3d %3d\n", c.Red(), c.Green(), c.Blue());
    out += buffer;
}

// A name on one line of its own: line breaks inside it would start new lines of the file.
std::string OneLine(std::string name) {
    for (char& c : name)
        if (c == '\r' || c == '\n') c = ' ';
    return name;
}

} // namespace

PaletteContainer::PaletteContainer() {
    // Types 1 to 5 land at places 0 to 4. Save skips exactly kBuiltInCount places, so the number
    // of types here and that constant must agree.
    for (int type = KPalette::kGrayScale; type <= KPalette::kHeat; ++type) {
        auto p = std::make_shared<KPalette>();
        p->ApplyBuiltIn(type);
        palettes_.push_back(std::move(p));
    }
}

std::shared_ptr<KPalette> PaletteContainer::GetPalette(std::size_t i) const {
    return i < palettes_.size() ? palettes_[i] : nullptr;
}

std::shared_ptr<KPalette> PaletteContainer::AddPalette() {
    palettes_.push_back(std::make_shared<KPalette>());
    return palettes_.back();
}

// Only the list's share of the palette is released; a holder of a pointer from GetPalette keeps it
// alive.
bool PaletteContainer::RemovePalette(std::size_t i) {
    if (i >= palettes_.size()) return false;
    palettes_.erase(palettes_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

// With palette 5 removed, index 7 becomes 6, index 3 stays 3 and index 5 becomes the fallback.
// Negative indices pass through unchanged. The fallback is returned as given, so it must already
// be numbered for the shortened list.
std::int32_t PaletteContainer::RenumberAfterRemoval(std::int32_t index, std::size_t removed, std::int32_t fallback) {
    if (index < 0) return index;
    const auto r = static_cast<std::int32_t>(removed);
    if (index == r) return fallback;
    return index > r ? index - 1 : index;
}

std::filesystem::path PaletteContainer::UserFolder() {
    return platform::StartupFolder();
}

bool PaletteContainer::LoadFile(const std::filesystem::path& folder, std::string* error) {
    const std::filesystem::path file = folder / kFileName;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return true;
    // A file edited by hand in another program reads as any text file from outside.
    TextFileInput in(file, TextOrigin::outside);
    if (!in.IsOpen()) {
        Report(LineError(file.string(), 0, kUnreadableText), error);
        return false;
    }
    return Load(in.Stream(), file.string(), error);
}

// A false result does not undo the load: the undamaged palettes have joined the list by then.
// Nothing compares them with those already listed, so loading the same text twice lists them
// twice.
bool PaletteContainer::Load(std::istream& in, const std::string& source, std::string* error) {
    std::string line;
    std::size_t number = 0;
    // The palette being read joins the list only once it ended without damage; a damaged one is left out
    // and the reading goes on with the next "[PALETTE]".
    std::shared_ptr<KPalette> palette;
    bool damaged = false;
    std::size_t ordinal = 0;
    bool named = false;
    std::vector<std::string> problems;
    // Runs at each "[PALETTE]" and once more after the loop, because the format has no mark for
    // the end of a palette. Clearing the pointer and both flags keeps the state of one palette
    // from leaking into the next.
    const auto commit = [&] {
        if (palette && !damaged) palettes_.push_back(palette);
        palette.reset();
        damaged = false;
        named = false;
    };
    const auto damage = [&](std::size_t at, std::uint32_t what) {
        // A palette is named in the message only once its "{NAME}" was read. Until then its place
        // in the file stands in, counted from 1 with the damaged ones included.
        const std::string which = named ? "\"" + palette->Name() + "\"" : "number " + std::to_string(ordinal);
        problems.push_back(
            ArgString(LoadResString(kPaletteLeftOutText)).Arg(LineError(source, at, what)).Arg(which).Text());
        damaged = true;
    };
    while (NextLine(in, line)) {
        ++number;
        if (line == "[PALETTE]") {
            commit();
            palette = std::make_shared<KPalette>();
            ++ordinal;
            continue;
        }
        // After its first problem the rest of a palette is passed over, so each palette adds at
        // most one such message.
        if (!palette || damaged) continue;
        const bool name = line == "{NAME}";
        const bool absent = line == "{ABSENTCOL}";
        const bool background = line == "{BACKCOL}";
        const bool point = line == "{POINT}";
        if (!name && !absent && !background && !point) continue;
        const std::uint32_t expected = name    ? kNameExpectedText
                                       : point ? kPointExpectedText
                                               : kColourExpectedText;
        // The value line is taken as it stands even if it looks like a tag, so a palette named
        // "[PALETTE]" reads back. When the input ends here, the missing line would have been
        // number + 1, and that is the line reported.
        if (!NextLine(in, line)) {
            damage(number + 1, expected);
            break;
        }
        ++number;
        if (name) {
            palette->SetName(line);
            named = true;
        } else if (point) {
            // A new palette already has a black point at 0 and a white one at 1. AddPoint
            // recolours a point at the same position, so "0.0000 255 0 0" turns the black end red
            // instead of adding a second point there.
            PalettePoint p;
            if (!ParsePoint(line, p)) damage(number, expected);
            else palette->AddPoint(p);
        } else {
            ColorRef c;
            if (!ParseColour(line, c)) damage(number, expected);
            else if (absent) palette->SetAbsentColour(c);
            else palette->SetBackgroundColour(c);
        }
    }
    const bool unreadable = in.bad();
    // After a read error the pending palette may lack its last lines, so it is marked damaged
    // before commit could add it.
    if (unreadable) damaged = damaged || palette != nullptr;
    commit();
    if (unreadable) problems.push_back(LineError(source, number + 1, kUnreadableText));
    if (problems.empty()) return true;
    std::string message;
    for (const std::string& p : problems) message += (message.empty() ? "" : "\n") + p;
    Report(message, error);
    return false;
}

bool PaletteContainer::Save(ByteSink& sink) const {
    std::string text;
    for (std::size_t i = kBuiltInCount; i < palettes_.size(); ++i) {
        const KPalette& p = *palettes_[i];
        text += "[PALETTE]\n{NAME}\n";
        text += OneLine(p.Name());
        text += "\n{ABSENTCOL}\n";
        AppendColourLine(text, p.AbsentColour());
        text += "{BACKCOL}\n";
        AppendColourLine(text, p.BackgroundColour());
        for (const PalettePoint& point : p.Points()) {
            char position[32];
            // std::to_chars writes a decimal point in every locale, which std::from_chars needs on
            // reading. 0.5 becomes "0.5000"; differences below the fourth decimal are lost.
            const auto [end, ec] =
                std::to_chars(position, position + sizeof position, static_cast<double>(point.position),
                              std::chars_format::fixed, 4);
            if (ec != std::errc()) return false;
            char line[64];
            std::snprintf(line, sizeof line, " %3d %3d %3d\n", point.red, point.green, point.blue);
            text += "{POINT}\n";
            text.append(position, end);
            text += line;
        }
    }
    return sink.Write(text.data(), text.size());
}

bool PaletteContainer::SaveFile(const std::filesystem::path& folder, std::string* error) const {
    FileByteSink sink(folder / kFileName);
    std::string reason;
    // The order matters: Commit runs only when the file opened and the whole text was written, so
    // a failed write never reaches the step that replaces the old file.
    const bool saved = sink.IsOpen() && Save(sink) && sink.Commit(&reason);
    if (!saved) {
        std::string message = LoadResString(kSaveFailedText);
        // Only Commit fills the reason. When opening or writing failed it is still empty, and the
        // sink's last error is handed back instead.
        if (error) *error = reason.empty() ? sink.LastError() : reason;
        ShowMessageBox(ArgMessageBox(message, message_box::IconWarning));
    }
    return saved;
}

} // namespace session
