// The stored form of an information table (element "Table") and of its entry flags, with the checks of
// every stored size.
#include <algorithm>
#include <limits>

#include "foundation/arg_string.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/session_lookup.h"
#include "session/stored_payload.h"
#include "session/table_info.h"

namespace session {

namespace {

// An empty table stores the largest unsigned value as its last index.
constexpr std::uint32_t kEmptySize = std::numeric_limits<std::uint32_t>::max();

struct ReadField {
    std::string title;
    std::vector<std::string> values;
};

// A stored key field always held unique values, so a repeated one means damage: the key is dropped (as
// ResetKey does) and the reader fails with its text.
void ResetKeyForReader(KTableInfo& table, XmlReader& reader) {
    try {
        table.ResetKey();
    } catch (const KError& e) {
        std::string text = e.what();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        reader.Error(text);
    }
}

} // namespace

void KTableInfo::WriteXml(XmlWriter& writer) const {
    XmlWriteNode table(writer, "Table");
    table.Attribute("Size", count_ == 0 ? kEmptySize : count_ - 1)
        .Attribute("Name", entryWord_)
        .Attribute("Filename", fileName_);
    {
        XmlWriteNode popup(writer, "Popup");
        popup.WriteText(popup_);
    }
    {
        XmlWriteNode time(writer, "Time");
        time.WriteAttribute("Value", hasTimes_);
        std::vector<int> seconds;
        if (hasTimes_) seconds.assign(times_.begin(), times_.end());
        time.WriteVector(seconds);
    }
    XmlWriteNode fields(writer, "TextFields");
    fields.WriteAttribute("Key", keyField_);
    for (const auto& f : fields_) {
        XmlWriteNode field(writer, "TextField");
        field.WriteAttribute("Title", f->title);
        field.WriteStrings(f->values);
    }
}

void KTableInfo::ReadXml(XmlReader& reader) {
    XmlReadNode table(reader, "Table");
    if (!table.Found() || !reader.Ok()) return;
    std::uint32_t size = 0;
    table.ReadAttribute("Size", size);
    const std::uint32_t count = size == kEmptySize ? 0 : size + 1;
    std::string word;
    std::string file;
    reader.ReadAttribute("Name", word);
    reader.ReadAttribute("Filename", file);
    if (!reader.Ok()) return;
    // The size decides how many internal names are made, so it is checked before anything is read.
    if (count > kMaxEntries) {
        reader.Error(TooManyEntriesText(count));
        return;
    }
    // A session's table takes its word from here, and a word the session could not take would be saved
    // into the file's header, which then cannot be opened.
    if (IsAxisTable()) {
        try {
            CheckEntryWord(word);
        } catch (const KError& e) {
            reader.Error(e.what());
            return;
        }
    }
    if (const SessionLookup* session = ScopedSessionLookup::Current(); session && IsAxisTable()) {
        const std::uint32_t expected = session->EntryCount(IsRowAxis());
        if (count != expected) {
            reader.Error(ArgString(LoadResString(kStrTableEntryCount)).Arg(count).Arg(expected).Text());
            return;
        }
    }

    std::string popup;
    {
        XmlReadNode node(reader, "Popup");
        if (node.Found() && reader.Ok()) popup = node.ReadText();
    }
    bool timed = false;
    std::vector<int> seconds;
    {
        XmlReadNode node(reader, "Time");
        node.ReadAttribute("Value", timed);
        ReadStoredPayload(reader, [&](BinaryReader& in) -> std::string {
            in.ReadSequence(seconds);
            return {};
        });
    }
    if (reader.Ok() && timed && seconds.size() != count) {
        reader.Error(ArgString(LoadResString(kStrTableTimeCount)).Arg(seconds.size()).Arg(count).Text());
        return;
    }
    int key = -1;
    std::vector<ReadField> read;
    {
        XmlReadNode node(reader, "TextFields");
        node.ReadAttribute("Key", key);
        for (XmlNodeIterator it(reader); it.More(); it.Next()) {
            XmlReadNode child(reader, "TextField");
            ReadField f;
            reader.ReadAttribute("Title", f.title);
            ReadStoredPayload(reader, [&](BinaryReader& in) -> std::string {
                in.ReadStrings(f.values);
                return {};
            });
            if (!reader.Ok()) break;
            // Script tables grow their fields row by row without entries; an axis's fields hold one value
            // per entry.
            if (count > 0 && f.values.size() != count) {
                reader.Error(
                    ArgString(LoadResString(kStrFieldValueCount)).Arg(f.title).Arg(f.values.size()).Arg(count).Text());
                break;
            }
            read.push_back(std::move(f));
        }
    }
    if (!reader.Ok()) return;

    count_ = count;
    FillInternalNames();
    entryWord_ = word;
    fileName_ = file;
    popup_ = popup;
    hasTimes_ = timed;
    if (timed) {
        times_.assign(seconds.begin(), seconds.end());
        RefreshTimeTexts();
    }
    for (ReadField& f : read) {
        AddField(f.title);
        fields_.back()->values = std::move(f.values);
    }
    keyField_ = key < 0 || key >= GetFieldCount() ? -1 : key;
    ResetKeyForReader(*this, reader);
}

void KTableInfo::ReadEntryFlags(XmlReader& reader) {
    std::vector<std::uint8_t> flags;
    if (!ReadStoredPayload(reader, [&](BinaryReader& in) -> std::string {
            in.ReadSequence(flags);
            return {};
        }))
        return;
    const auto leading = static_cast<std::size_t>(
        std::find_if(flags.begin(), flags.end(),
                     [](std::uint8_t f) { return f != 1 && f != kRemovedEntryFlag; }) -
        flags.begin());
    if (leading > kMaxEntries) {
        reader.Error(TooManyEntriesText(static_cast<long long>(leading)));
        return;
    }
    const auto count = static_cast<std::uint32_t>(leading);
    if (const SessionLookup* session = ScopedSessionLookup::Current(); session && IsAxisTable()) {
        const std::uint32_t expected = session->EntryCount(IsRowAxis());
        if (count != expected) {
            reader.Error(ArgString(LoadResString(kStrTableEntryCount)).Arg(count).Arg(expected).Text());
            return;
        }
    }
    std::vector<std::uint8_t> removed;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i] != kRemovedEntryFlag) continue;
        flags[i] = 1;
        if (removed.size() < count) removed.resize(count, 0);
        if (i < count) removed[i] = 1;
    }
    entryFlags_.swap(flags);
    removed_.swap(removed);
    count_ = count;
    for (std::size_t i = internalField_.values.size(); i < count_; ++i)
        internalField_.values.push_back(InternalName(static_cast<std::uint32_t>(i), count_));
    ResetKeyForReader(*this, reader);
}

} // namespace session
