// The settings profile in an INI-style file: escaped text, case-insensitive names, saves by rename.
//
// File form: "[section]" lines and "key=value" lines; blank lines and lines starting with ';' or '#' are
// skipped. In names and values a backslash escapes: "\\", "\n", "\r", "\t", "\xHH" and a backslash before
// any other character stands for that character ("\=", "\]"). Blanks at either end of a key or value are
// written as "\x20" or "\x09", so hand-written blanks around '=' can be trimmed.
#include "platform/profile.h"

#include <fstream>
#include <limits>
#include <system_error>

#include "foundation/byte_sink.h"
#include "platform/folders.h"

namespace platform {
namespace {

// Folding covers the ASCII letters alone and ignores the locale: "Width" equals "WIDTH", while
// bytes above 0x7F must match exactly. Folding never changes a length, so names of unequal size
// are told apart at once.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// `reserved` lists the characters that need a backslash anywhere in this field.
std::string Escape(std::string_view s, std::string_view reserved, bool escapeLeading) {
    std::string out;
    out.reserve(s.size() + 8);
    static const char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Unsigned, so bytes from 0x80 up are not negative: they miss the control-character test
        // and are written unchanged, which keeps UTF-8 text readable.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The outermost blank alone needs escaping: two blanks and "a" become "\x20 a", and Trim
        // stops at the backslash, so the second blank survives as well.
        const bool atEnd = i == 0 || i + 1 == s.size();
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F || ((c == ' ' || c == '\t') && atEnd)) {
            out += "\\x";
            // High half first, then low: a tab (0x09) gives '0' and '9', hence "\x09". A tab takes
            // this form anywhere in the text.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (reserved.find(static_cast<char>(c)) != std::string_view::npos ||
                   (escapeLeading && i == 0 && (c == ';' || c == '#' || c == '['))) {
            // With escapeLeading, a key that starts with ';', '#' or '[' is not read back as a
            // comment or a section header: the key "#a=b" is written as "\#a\=b".
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reverses Escape and also takes looser hand-written text. It must run after the text has been
// split at ']' or '=' and trimmed, since afterwards an escaped character looks like a raw one.
std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as text.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            // "\x41" gives 4 * 16 + 1 = 65, 'A'. With fewer than two hex digits the escape falls
            // to the last branch, so "\x4" becomes "x4".
            out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// The first position of `c` not escaped by a backslash, or npos.
std::size_t FindUnescaped(std::string_view s, char c) {
    // Stepping over the character after a backslash also handles pairs: in "a\=b=c" the '=' at 2
    // is skipped and 4 is returned. A backslash at the end just ends the loop.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\')
            ++i;
        else if (s[i] == c)
            return i;
    }
    return std::string_view::npos;
}

// Blanks of the text itself are escaped, so raw blanks at the ends are layout.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

Profile::Profile(std::filesystem::path file) : file_(std::move(file)) {
    std::lock_guard<std::mutex> lock(mutex_);
    // What a start that was killed while it saved left beside the file goes at the next start, even when
    // this one never saves.
    RemoveLeftoverSaves(file_);
    // The result is dropped here; a failed load still shows through LastError and through the
    // saves it blocks.
    LoadLocked();
}

bool Profile::Load() {
    std::lock_guard<std::mutex> lock(mutex_);
    return LoadLocked();
}

// Expects mutex_ to be held, like the other Locked helpers; the mutex is not recursive, so calling
// Load from here would deadlock. lastError_ is set on failure but not cleared on success, so the
// return value tells the outcome.
bool Profile::LoadLocked() {
    // Cleared before anything can fail, so a failed load leaves an empty profile; changes not yet
    // saved are dropped too.
    sections_.clear();
    saveBlocked_ = false;
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return true;
    const std::uintmax_t size = std::filesystem::file_size(file_, ec);
    if (ec || size > kMaxFileSize) {
        lastError_ = ec ? "Cannot read the settings file " + file_.string() + ": " + ec.message()
                        : "The settings file " + file_.string() + " is too large";
        // sections_ is empty by now, so a save would replace the unread content with nothing. The
        // block lasts until a later load succeeds.
        saveBlocked_ = true;
        return false;
    }
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        lastError_ = "Cannot open the settings file " + file_.string();
        saveBlocked_ = true;
        return false;
    }
    std::string line;
    Section* current = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string_view t = Trim(line);
        if (t.empty() || t.front() == ';' || t.front() == '#') continue;
        if (t.front() == '[') {
            const std::size_t close = FindUnescaped(t.substr(1), ']');
            if (close == std::string_view::npos) {
                // Keys below an unclosed header belong to no known section; they are skipped until
                // the next valid header instead of landing in the previous section.
                current = nullptr;
                continue;
            }
            // `close` counts from after the '[', so it is also the length of the name: "[ab]"
            // gives 2 and "ab". Text after the ']' is ignored.
            const std::string name = Unescape(t.substr(1, close));
            // A section that appears twice is merged into the first one, whose spelling stays.
            current = FindSection(name);
            if (!current) {
                sections_.push_back({name, {}});
                // push_back may move the sections, so the pointer is taken afresh from the vector.
                current = &sections_.back();
            }
            continue;
        }
        // The first unescaped '=' separates, so "a=b=c" is key "a" with value "b=c".
        const std::size_t eq = FindUnescaped(t, '=');
        if (!current || eq == std::string_view::npos) continue;
        // Trimming comes before unescaping; the other way round, blanks written as "\x20" would be
        // cut off.
        const std::string key = Unescape(Trim(t.substr(0, eq)));
        std::string value = Unescape(Trim(t.substr(eq + 1)));
        bool found = false;
        for (auto& kv : current->values)
            if (SameName(kv.first, key)) {
                // For a repeated key the last value wins, at the place and in the spelling of the
                // first.
                kv.second = std::move(value);
                found = true;
                break;
            }
        if (!found) current->values.emplace_back(key, std::move(value));
    }
    return true;
}

// Writes what sections_ holds and no more: comments and lines the load skipped are gone from the
// file after the next save.
std::string Profile::Serialise() const {
    std::string out;
    for (const auto& s : sections_) {
        out += '[' + Escape(s.name, "]", false) + "]\n";
        for (const auto& kv : s.values)
            out += Escape(kv.first, "=", true) + '=' + Escape(kv.second, "", false) + '\n';
        out += '\n';
    }
    return out;
}

// Writes at once even while a batch is open; a dirty batch still saves again at its end.
bool Profile::Save() {
    std::lock_guard<std::mutex> lock(mutex_);
    return SaveLocked();
}

// Called with mutex_ held, after sections_ was altered. Inside a batch, true means the change is
// held in memory; whether it reached the file is known from EndBatch.
bool Profile::Changed() {
    if (batchDepth_ > 0) {
        batchDirty_ = true;
        return true;
    }
    return SaveLocked();
}

void Profile::BeginBatch() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Batches nest, and the depth belongs to the profile, not to a thread: writes from other
    // threads are held back as well.
    ++batchDepth_;
}

bool Profile::EndBatch() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the outermost end saves: after two begins and a write, the first end lowers the depth
    // to 1 and the second saves. A surplus end leaves the depth at 0.
    if (batchDepth_ > 0 && --batchDepth_ == 0 && batchDirty_) {
        batchDirty_ = false;
        return SaveLocked();
    }
    return true;
}

bool Profile::SaveLocked() {
    if (saveBlocked_) {
        lastError_ = "The settings file " + file_.string() + " was not read, so it is not written over";
        // The change stays in memory, and unsaved_ keeps WriteProfileString from treating an equal
        // value as already stored.
        unsaved_ = true;
        return false;
    }
    std::error_code ec;
    const std::filesystem::path folder = file_.parent_path();
    // A bare file name has an empty parent, and there is no folder to make.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    const std::string data = Serialise();
    FileByteSink sink(file_);
    std::string error;
    if (!sink.Write(data.data(), data.size()) || !sink.Commit(&error)) {
        // Commit fills `error` itself; when Write failed, Commit never ran and the reason comes
        // from the sink.
        if (error.empty()) error = sink.LastError();
        lastError_ = "Cannot write the settings file " + file_.string() + ": " + error;
        unsaved_ = true;
        return false;
    }
    unsaved_ = false;
    return true;
}

std::string Profile::LastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

// The pointer leads into sections_, so it holds only under mutex_ and until the sections change.
const Profile::Section* Profile::FindSection(std::string_view name) const {
    for (const auto& s : sections_)
        if (SameName(s.name, name)) return &s;
    return nullptr;
}

Profile::Section* Profile::FindSection(std::string_view name) {
    // The cast to const picks the other overload; without it this would call itself forever.
    // Casting const away is sound because this object is not const here.
    return const_cast<Section*>(static_cast<const Profile*>(this)->FindSection(name));
}

const std::string* Profile::FindValue(std::string_view section, std::string_view key) const {
    if (const Section* s = FindSection(section))
        for (const auto& kv : s->values)
            if (SameName(kv.first, key)) return &kv.second;
    return nullptr;
}

std::string Profile::GetProfileString(std::string_view section, std::string_view key,
                                      std::string_view fallback) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string* v = FindValue(section, key);
    return v ? *v : std::string(fallback);
}

bool Profile::HasValue(std::string_view section, std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return FindValue(section, key) != nullptr;
}

int Profile::GetProfileInt(std::string_view section, std::string_view key, int fallback) const {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string* v = FindValue(section, key);
        if (!v) return fallback;
        // Copied so that the parsing can run without the lock.
        text = *v;
    }
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Text such as "", "-" or "abc" has no digit here and gives the fallback, while "12px" gives
    // 12.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return fallback;
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // One above the maximum is let through because it is the magnitude of the minimum: with a
        // 32-bit int, "-2147483648" is valid and "2147483648" is refused below. Stopping here also
        // keeps v from overflowing on long digit runs.
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return fallback;
    }
    v = negative ? -v : v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return fallback;
    return static_cast<int>(v);
}

bool Profile::WriteProfileString(std::string_view section, std::string_view key, std::string_view value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Section* s = FindSection(section);
    if (!s) {
        sections_.push_back({std::string(section), {}});
        s = &sections_.back();
    }
    bool found = false;
    for (auto& kv : s->values)
        if (SameName(kv.first, key)) {
            // A value written as it stands leaves the file alone: every window that closes writes its pane
            // sizes, and each save waits for the disk.
            if (kv.second == value && !unsaved_) return true;
            // Memory changes before the save, so after a failed save readers already get the new
            // value.
            kv.second = std::string(value);
            found = true;
            break;
        }
    if (!found) s->values.emplace_back(std::string(key), std::string(value));
    return Changed();
}

bool Profile::WriteProfileInt(std::string_view section, std::string_view key, int value) {
    return WriteProfileString(section, key, std::to_string(value));
}

bool Profile::DeleteValue(std::string_view section, std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    Section* s = FindSection(section);
    if (!s) return true;
    for (auto it = s->values.begin(); it != s->values.end(); ++it)
        if (SameName(it->first, key)) {
            // Returning at once matters, as erase invalidates the iterator; names are unique
            // within a section, so no second match is left. A section emptied this way keeps its
            // header.
            s->values.erase(it);
            return Changed();
        }
    return true;
}

bool Profile::DeleteSection(std::string_view section) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = sections_.begin(); it != sections_.end(); ++it)
        if (SameName(it->name, section)) {
            sections_.erase(it);
            return Changed();
        }
    return true;
}

std::vector<std::string> Profile::Sections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& s : sections_)
        out.push_back(s.name);
    return out;
}

// An unknown section gives an empty list, just as one without keys does.
std::vector<std::string> Profile::Keys(std::string_view section) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    if (const Section* s = FindSection(section))
        for (const auto& kv : s->values)
            out.push_back(kv.first);
    return out;
}

Profile& AppProfile() {
    // A local static is built once even when several threads arrive together, and its constructor
    // does the first read.
    static Profile profile(ConfigFolder() / "profile.ini");
    return profile;
}

} // namespace platform
