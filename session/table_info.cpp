// Information-field tables: entries and their internal names, fields, the key map and entry times.
#include "session/table_info.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "foundation/arg_string.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"

namespace session {

namespace {

// Keeps the per-entry data of a table in step with its entry count: flags, internal names, field
// texts, times, selection and groups. Growth runs through FillInternalNames, which names the new
// entries, pads the fields and ends in ResetKey, the one place that rebuilds the key map from the
// key field or, without one, from the internal names. Changes to key texts must go through
// SetValue or be followed by ResetKey, or look-ups answer from old texts. The two function
// pointers here are shared by all tables and are used only while a table is constructed.
std::atomic<std::unique_ptr<TableEntrySlots> (*)(KTableInfo&)> g_makeSelection{nullptr};
std::atomic<std::unique_ptr<TableEntrySlots> (*)(KTableInfo&)> g_makeGroups{nullptr};

[[noreturn]] void ThrowNotUnique(const std::string& value, const std::string& title) {
    throw KError(ArgString(LoadResString(kStrKeyNotUnique)).Arg(value).Arg(title).Text());
}

} // namespace

KTableInfo::KTableInfo() {
    internalField_.title = "Internal field";
    timeField_.title = "Time";
    // The factories receive the table while it has no entries and no fields, so what they make has
    // to start empty and be sized by later calls.
    if (auto make = g_makeSelection.load()) selection_ = make(*this);
    if (auto make = g_makeGroups.load()) defaultGroups_ = make(*this);
}

KTableInfo::~KTableInfo() = default;

// Affects only tables constructed afterwards; existing ones keep the selection and groups they
// have. A null function means that part is not made.
void KTableInfo::InstallSlotFactory(const TableSlotFactory& factory) {
    g_makeSelection.store(factory.selection);
    g_makeGroups.store(factory.groups);
}

std::string KTableInfo::InternalName(std::uint32_t i, std::uint32_t count) {
    // The ceiling of log10(count), at least 4, counted exactly instead of through a floating logarithm.
    int width = 0;
    // The loop counts the powers of ten below count: 10000 gives 4 and 10001 gives 5, so entry 12
    // is "0012" in the first table and "00012" in the second. The 64-bit p cannot wrap before it
    // passes a 32-bit count.
    for (std::uint64_t p = 1; p < count; p *= 10)
        ++width;
    width = std::max(width, 4);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*u", width, i);
    return buffer;
}

std::string KTableInfo::TooManyEntriesText(long long count) {
    return ArgString(LoadResString(kStrTableTooLarge)).Arg(count).Arg(kMaxEntries).Text();
}

void KTableInfo::CheckEntryCount(long long count) {
    // The limit itself is allowed: 4194304 entries pass and 4194305 do not. The wide signed
    // parameter lets a negative or oversized sum arrive here unchanged.
    if (count < 0 || count > kMaxEntries) throw KError(TooManyEntriesText(count));
}

void KTableInfo::CheckEntryWord(const std::string& word) {
    if (word.empty()) throw KUnderscoreName("_fields");
    if (word[0] == '_') throw KUnderscoreName(word);
}

void KTableInfo::CheckCellCount(std::uint64_t rows, std::uint64_t columns) {
    // Both are table counts (at most 2^22), so the product cannot overflow.
    if (rows * columns > kMaxCells)
        throw KError(ArgString(LoadResString(kStrSessionTooLarge))
                         .Arg(static_cast<long long>(rows))
                         .Arg(static_cast<long long>(columns))
                         .Arg(static_cast<long long>(rows * columns))
                         .Arg(static_cast<long long>(kMaxCells))
                         .Text());
}

// Starts the numbering afresh. The internal names are emptied first because FillInternalNames only
// appends, so names made for the old count would otherwise keep their old width. The key falls
// back to the internal names, while the fields themselves stay.
void KTableInfo::Resize(std::uint32_t n) {
    internalField_.values.clear();
    internalField_.title = "Internal field";
    timeField_.title = "Time";
    entryFlags_.assign(n, 1);
    count_ = n;
    keyField_ = -1;
    ResetKey();
    SetEntryCount(n);
}

// Flag slots are never given up: going from 5 entries to 3 leaves the flags 1, 1, 1, 0, 0. The
// internal names and field texts past the new count stay too and serve again if the count grows.
// The groups are sized last, after the names and the key map.
void KTableInfo::SetEntryCount(std::uint32_t n) {
    removed_.clear();
    if (entryFlags_.size() < n) entryFlags_.resize(n, 0);
    for (std::size_t i = 0; i < entryFlags_.size(); ++i)
        entryFlags_[i] = i < n ? 1 : 0;
    count_ = n;
    if (selection_) selection_->SetEntryCount(n);
    FillInternalNames();
    if (defaultGroups_) defaultGroups_->SetEntryCount(n);
}

// Unlike SetEntryCount this leaves removed_ alone, so entries taken out of the complete set stay
// out, and the new ones lie beyond the removal marks or find them 0.
void KTableInfo::AddEntries(std::uint32_t k) {
    if (k == 0) return;
    count_ += k;
    if (entryFlags_.size() < count_) entryFlags_.resize(count_, 0);
    std::fill(entryFlags_.begin(), entryFlags_.begin() + count_, std::uint8_t{1});
    if (selection_) selection_->AddEntries(k);
    FillInternalNames();
    if (defaultGroups_) defaultGroups_->AddEntries(k);
}

bool KTableInfo::RemoveEntry(std::uint32_t i) {
    if (i >= count_ || IsRemoved(i)) return false;
    // The marks are allocated at the first removal; IsRemoved treats an entry past their end as
    // not removed.
    if (removed_.size() < count_) removed_.resize(count_, 0);
    removed_[i] = 1;
    return true;
}

std::vector<std::uint8_t> KTableInfo::MemberFlags() const {
    std::vector<std::uint8_t> flags = entryFlags_;
    for (std::size_t i = 0; i < removed_.size() && i < flags.size(); ++i)
        if (removed_[i]) flags[i] = 0;
    return flags;
}

// The new row is empty and not yet in the key map. It lies past indexed_, so IsKeyAt will not
// vouch for it before ResetKey has run.
void KTableInfo::AppendRow() {
    for (auto& f : fields_)
        f->values.emplace_back();
    changed_ = 1;
}

void KTableInfo::DeleteRow(std::size_t r) {
    // The entries after r move up: the map knows them where they were until the key is reset.
    indexed_ = std::min(indexed_, r);
    for (auto& f : fields_)
        if (r < f->values.size()) f->values.erase(f->values.begin() + static_cast<std::ptrdiff_t>(r));
    changed_ = 1;
}

void KTableInfo::FillInternalNames() {
    // Only missing names are made, with the width of the present count. A table grown from 9000 to
    // 12000 entries keeps "8999" and continues with "09000"; the numbers differ, so the names stay
    // unique.
    const std::size_t first = internalField_.values.size();
    if (first < count_) {
        changed_ = 1;
        internalField_.values.reserve(count_);
        for (std::size_t i = first; i < count_; ++i)
            internalField_.values.push_back(InternalName(static_cast<std::uint32_t>(i), count_));
        // Every field keeps one value per entry: the new entries get their internal name marked
        // "_internal" (a field that already reaches that far keeps its values).
        for (auto& f : fields_)
            while (f->values.size() < count_)
                f->values.push_back(internalField_.values[f->values.size()] + "_internal");
        if (hasTimes_) {
            if (times_.size() < count_) times_.resize(count_, 0);
            RefreshTimeTexts();
        }
    }
    // Needed even when no name was added, because a smaller count must also drop entries from the
    // key map.
    ResetKey();
}

// Fields, times, selection and groups are not touched and may no longer match the count
// afterwards; FitToEntries brings them into line.
std::size_t KTableInfo::CopyEntries(const KTableInfo& other) {
    if (&other == this) return entryFlags_.size();
    removed_ = other.removed_;
    entryFlags_ = other.entryFlags_;
    count_ = other.count_;
    internalField_ = other.internalField_;
    // Only a key on the internal names is affected, since these have just been replaced. A table
    // held by a variable rebuilds its map at once; for another, indexed_ at 0 keeps IsKeyAt from
    // trusting the old map until ResetKey runs.
    if (variable_ && keyField_ == -1)
        ResetKey();
    else if (keyField_ == -1)
        indexed_ = 0;
    return entryFlags_.size();
}

void KTableInfo::FitToEntries() {
    // The names have to come first, because the padding below takes its texts from them.
    if (internalField_.values.size() < count_) FillInternalNames();
    bool fitted = false;
    for (auto& f : fields_) {
        if (f->values.size() == count_) continue;
        fitted = true;
        // With 3 entries, a field of 5 values is cut to 3 and one of 2 values gains
        // "0002_internal".
        if (f->values.size() > count_) f->values.resize(count_);
        while (f->values.size() < count_)
            f->values.push_back(internalField_.values[f->values.size()] + "_internal");
    }
    if (hasTimes_ && times_.size() != count_) {
        fitted = true;
        times_.resize(count_, 0);
        RefreshTimeTexts();
    }
    if (selection_) selection_->SetEntryCount(count_);
    if (defaultGroups_) defaultGroups_->SetEntryCount(count_);
    // When no field or time had to change, the key map still matches and the changed mark is left
    // as it was.
    if (!fitted) return;
    changed_ = 1;
    ResetKey();
}

std::vector<std::uint8_t> KTableInfo::StoredEntryFlags() const {
    std::vector<std::uint8_t> flags = entryFlags_;
    for (std::size_t i = 0; i < removed_.size() && i < flags.size(); ++i)
        if (removed_[i] && flags[i]) flags[i] = kRemovedEntryFlag;
    return flags;
}

TableField& KTableInfo::GetField(int i) {
    ThrowIfNoField(i);
    return *fields_[static_cast<std::size_t>(i)];
}

const TableField& KTableInfo::GetField(int i) const {
    ThrowIfNoField(i);
    return *fields_[static_cast<std::size_t>(i)];
}

void KTableInfo::ThrowIfNoField(int i) const {
    if (i < 0 || i >= GetFieldCount()) throw std::out_of_range("information field number out of range");
}

// Titles need not be unique, so a later field with the same title can be reached only by its
// number.
int KTableInfo::FindField(std::string_view title) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]->title == title) return static_cast<int>(i);
    return -1;
}

void KTableInfo::SetFieldTitle(int i, const std::string& title) {
    GetField(i).title = title;
    changed_ = 1;
}

// The result is the count, so the new field's number is one less. Its values are all empty, and
// with two or more entries it cannot serve as the key until they differ.
int KTableInfo::AddField(const std::string& title) {
    auto f = std::make_unique<TableField>();
    f->title = title;
    f->values.resize(count_);
    fields_.push_back(std::move(f));
    changed_ = 1;
    return GetFieldCount();
}

int KTableInfo::DeleteField(int i) {
    if (i < 0 || i >= GetFieldCount()) throw KError("DeleteField out of range");
    fields_.erase(fields_.begin() + i);
    if (keyField_ == i) {
        keyField_ = -1;
        ResetKey();
    } else if (keyField_ > i) {
        --keyField_;
    }
    changed_ = 1;
    return GetFieldCount();
}

// The entries and the setting for times remain; the times themselves go back to 0.
void KTableInfo::RemoveFields() {
    fields_.clear();
    if (keyField_ != -1) {
        keyField_ = -1;
        ResetKey();
    }
    if (hasTimes_) {
        std::fill(times_.begin(), times_.end(), 0);
        RefreshTimeTexts();
    }
    changed_ = 1;
}

TableField& KTableInfo::SetValue(int field, std::size_t entry, const std::string& text) {
    TableField& f = GetField(field);
    if (entry >= f.values.size()) throw std::out_of_range("information field entry out of range");
    if (field == keyField_) {
        const auto found = keyMap_.find(text);
        // Refused before anything is written. Setting an entry to the text it already has passes,
        // because the map then gives the entry itself.
        if (found != keyMap_.end() && found->second != entry) ThrowNotUnique(text, f.title);
        const auto old = keyMap_.find(f.values[entry]);
        // The old text leaves the map only if it stands for this entry. An appended row that is
        // still empty could share its text with an indexed entry, whose key must not be lost.
        if (old != keyMap_.end() && old->second == entry) keyMap_.erase(old);
        f.values[entry] = text;
        keyMap_[text] = static_cast<std::uint32_t>(entry);
    } else {
        f.values[entry] = text;
    }
    f.state = 0;
    changed_ = 1;
    return f;
}

// When the chosen field repeats a text, ResetKey raises the error after it has already gone back
// to the internal names.
void KTableInfo::SetKeyField(int i) {
    keyField_ = i < 0 || i >= GetFieldCount() ? -1 : i;
    ResetKey();
}

// Falling back to the internal field means a caller gets a usable key source even when no key is
// set.
const TableField& KTableInfo::GetKeyField() const {
    if (keyField_ < 0 || keyField_ >= GetFieldCount()) return internalField_;
    return *fields_[static_cast<std::size_t>(keyField_)];
}

int KTableInfo::FindKey(std::string_view text) const {
    const auto found = keyMap_.find(std::string(text));
    return found == keyMap_.end() ? -1 : static_cast<int>(found->second);
}

bool KTableInfo::IsKeyAt(std::string_view text, std::uint32_t entry) const {
    const TableField& source = GetKeyField();
    // An entry at or past indexed_ gives false even if its text matches, because the map may not
    // agree with the texts there.
    return entry < indexed_ && entry < source.values.size() && source.values[entry] == text;
}

void KTableInfo::ResetKey() {
    keyMap_.clear();
    // Stays 0 until the map is complete, so an exception on the way leaves IsKeyAt answering
    // false.
    indexed_ = 0;
    const TableField& source = GetKeyField();
    // Texts past the entry count are left out, such as those kept after the count shrank.
    const std::size_t n = std::min<std::size_t>(count_, source.values.size());
    keyMap_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (keyMap_.emplace(source.values[i], static_cast<std::uint32_t>(i)).second) continue;
        // The internal names are the last resort, so a repeat among them has nothing to fall back
        // on. This also ends the recursion below after one step.
        if (keyField_ == -1) throw KError("Internal error: 'KTableInfo::ResetKey()'.");
        const std::string repeated = source.values[i];
        const std::string title = source.title;
        // Texts A, B, A fail at the third entry: the key is cleared, the map is rebuilt from the
        // internal names, and only then is the error about A raised. The caller catches it with a
        // table that can still be searched.
        keyField_ = -1;
        ResetKey();
        ThrowNotUnique(repeated, title);
    }
    indexed_ = n;
}

// Switching times off only hides them; the stored seconds remain and come back when times are
// switched on again.
void KTableInfo::SetHasTimes(bool on) {
    hasTimes_ = on;
    if (on) {
        if (times_.size() < count_) times_.resize(count_, 0);
        RefreshTimeTexts();
    }
    changed_ = 1;
}

void KTableInfo::SetTime(std::size_t i, std::int32_t seconds) {
    // The time slots are made on first use, for all entries at once; beyond them only a number
    // below the entry count is accepted.
    if (i >= times_.size()) {
        if (i >= count_) throw std::out_of_range("entry time out of range");
        times_.resize(count_, 0);
    }
    times_[i] = seconds;
    if (timeField_.values.size() < times_.size()) timeField_.values.resize(times_.size());
    timeField_.values[i] = TimeText(seconds);
    timeField_.state = 0;
    changed_ = 1;
}

std::int32_t KTableInfo::GetTime(std::size_t i) const {
    return i < times_.size() ? times_[i] : 0;
}

void KTableInfo::RefreshTimeTexts() {
    timeField_.values.resize(times_.size());
    for (std::size_t i = 0; i < times_.size(); ++i)
        timeField_.values[i] = TimeText(times_[i]);
}

std::string KTableInfo::TimeText(std::int32_t seconds) {
    char buffer[48];
    // The hours and minutes are the remainders within a day and an hour: 100000 seconds give 1
    // day, 27 % 24 = 3 hours, 1666 % 60 = 46 minutes and 40 seconds, so "001d 03:46:40".
    std::snprintf(buffer, sizeof buffer, "%03dd %02d:%02d:%02d", seconds / 86400, seconds / 3600 % 24,
                  seconds / 60 % 60, seconds % 60);
    return buffer;
}

bool KTableInfo::UsesDefaultGroups() const {
    return !currentGroups_ || script::IsInternalName(currentGroups_->name);
}

void KTableInfo::SelectGroups(script::VariableRecord* variable) {
    // Null takes the default variable as it is now; setting another default variable later does
    // not change the current grouping.
    currentGroups_ = variable ? variable : defaultGroupsVariable_;
}

// Marking works one way: no argument makes the table a script table again.
void KTableInfo::SetAxis(bool rows) {
    axis_ = rows ? Axis::Rows : Axis::Columns;
}

// The file name, entry word, popup template, axis and the setting for times are kept.
void KTableInfo::Clear() {
    fields_.clear();
    entryFlags_.clear();
    removed_.clear();
    times_.clear();
    timeField_.values.clear();
    internalField_.values.clear();
    count_ = 0;
    // The selection and the groups keep a flag per entry: without entries they hold none, or a save would
    // store more flags than entries and the document would not read again, and the entries a new session
    // adds would come after the old ones (the groups never shrink by their entry count).
    if (selection_) selection_->DropEntries();
    if (defaultGroups_) defaultGroups_->DropEntries();
    keyField_ = -1;
    // With no entries left this simply empties the map, so it cannot meet a repeated key.
    ResetKey();
    changed_ = 1;
}

void KTableInfo::ClearForFile(const std::string& name) {
    fileName_ = name;
    Clear();
}

// Copying a table onto itself changes no text and just measures the bytes. The entry count is not
// copied, so CopyEntries has to come first when the key should cover all entries of the other
// table.
std::size_t KTableInfo::CopyFields(const KTableInfo& other) {
    changed_ = 1;
    std::size_t bytes = 0;
    if (&other != this) {
        std::vector<std::unique_ptr<TableField>> copies;
        copies.reserve(other.fields_.size());
        for (const auto& f : other.fields_)
            copies.push_back(std::make_unique<TableField>(*f));
        // The copies are complete before the swap, so a failed allocation leaves the old fields in
        // place. References to the old fields end with this call.
        fields_.swap(copies);
    }
    for (const auto& f : fields_)
        for (const auto& v : f->values)
            bytes += v.size();
    hasTimes_ = other.hasTimes_;
    if (hasTimes_) {
        if (&other != this) {
            times_ = other.times_;
            timeField_.values = other.timeField_.values;
            timeField_.title = other.timeField_.title;
            timeField_.state = other.timeField_.state;
        }
        // Two fields of three 2-byte texts give 12 bytes, and three time texts add 54, for 66 in
        // all.
        bytes += 18 * timeField_.values.size();
    }
    keyField_ = other.keyField_;
    // The rebuild may find a repeated text among this table's entries and raise the key error.
    // Without a variable the map is left for a later ResetKey, and indexed_ at 0 marks it as out
    // of date.
    if (variable_)
        ResetKey();
    else
        indexed_ = 0;
    return bytes;
}

} // namespace session
