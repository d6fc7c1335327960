// Information-field tables: the texts, internal names, times and key of the entries of one session axis,
// or of a table that a script made for itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class XmlReader;
class XmlWriter;

namespace script {
class VariableRecord;
} // namespace script

namespace session {

// One information field: a text per entry and its title. The state word is copied with the field and set
// back to 0 by every change of a value; it is not stored.
struct TableField {
    std::vector<std::string> values;
    std::string title;
    std::int32_t state = 0;
};

// What an axis keeps per entry besides its texts: its selection and its default groups. The table keeps
// them sized to its entries; the session's selection and group classes implement it.
class TableEntrySlots {
public:
    virtual ~TableEntrySlots() = default;
    virtual void SetEntryCount(std::uint32_t count) = 0;
    virtual void AddEntries(std::uint32_t count) = 0;
    virtual void Clear() = 0;
    // No entries at all, as a table without entries has them.
    virtual void DropEntries() {
        Clear();
        SetEntryCount(0);
    }
};

class KTableInfo;

// Makes the selection and the default groups of every new table; installed once by the session's
// selection and group code. Without it tables have neither.
struct TableSlotFactory {
    std::unique_ptr<TableEntrySlots> (*selection)(KTableInfo& table) = nullptr;
    std::unique_ptr<TableEntrySlots> (*groups)(KTableInfo& table) = nullptr;
};

class KTableInfo {
public:
    // No entries, no fields, key index -1, and a selection and default groups of its own.
    KTableInfo();
    ~KTableInfo();
    KTableInfo(const KTableInfo&) = delete;
    KTableInfo& operator=(const KTableInfo&) = delete;

    static void InstallSlotFactory(const TableSlotFactory& factory);

    // Entries.
    std::uint32_t Count() const { return count_; }
    // Slots of the entry flags (at least Count()); the first Count() are 1.
    const std::vector<std::uint8_t>& EntryFlags() const { return entryFlags_; }
    // Removing takes an entry out of the complete set only: its slot, number, values and fields stay, so
    // layers, groupings and programs keep their indices. A new entry count brings every entry back.
    bool RemoveEntry(std::uint32_t i);
    bool IsRemoved(std::uint32_t i) const { return i < removed_.size() && removed_[i] != 0; }
    // The entry flags with the removed entries cleared: what the complete set is made of.
    std::vector<std::uint8_t> MemberFlags() const;
    void Resize(std::uint32_t n);
    void SetEntryCount(std::uint32_t n);
    void AddEntries(std::uint32_t k);
    // Script tables: one more (or one fewer) value in every field; the entry count stays.
    void AppendRow();
    void DeleteRow(std::size_t r);
    void FillInternalNames();
    // Takes the entry flags, the count and the internal names of another table; gives the flag bytes.
    std::size_t CopyEntries(const KTableInfo& other);
    // The fields, the times and the selection hold exactly one slot per entry again, and the default groups
    // at least one, the later entries' as AddEntries gives them: a starting value given back in dynamic
    // calculation holds the entries of its time, and the entries added since stay.
    void FitToEntries();
    // The entry flags as they are stored: a removed entry's flag is kRemovedEntryFlag, so that an opened
    // session keeps it out of the complete set as the program that removed it did.
    static constexpr std::uint8_t kRemovedEntryFlag = 2;
    std::vector<std::uint8_t> StoredEntryFlags() const;
    // The stored entry flags (a byte block); the count becomes the number of leading entries (flags 1, or
    // kRemovedEntryFlag for a removed one).
    void ReadEntryFlags(XmlReader& reader);
    // The internal name of entry i for a table of `count` entries: i with leading zeros to at least four
    // digits, five once the table has more than 10,000 entries, and so on.
    static std::string InternalName(std::uint32_t i, std::uint32_t count);

    // Fields, numbered from 0.
    int GetFieldCount() const { return static_cast<int>(fields_.size()); }
    TableField& GetField(int i);
    const TableField& GetField(int i) const;
    // The first field with exactly this title; -1 when none.
    int FindField(std::string_view title) const;
    void SetFieldTitle(int i, const std::string& title);
    // A field with one empty value per entry; gives the new number of fields.
    int AddField(const std::string& title);
    // Raises "DeleteField out of range" for a number not below the field count.
    int DeleteField(int i);
    void RemoveFields();
    // Sets one value. For the key field a text that another entry holds is refused with string 144 and
    // nothing changes; the key map follows the change.
    TableField& SetValue(int field, std::size_t entry, const std::string& text);
    const TableField& InternalField() const { return internalField_; }
    const TableField& TimeField() const { return timeField_; }

    // Key. An index outside the fields means none; the internal field then serves as the key.
    void SetKeyField(int i);
    int GetKeyFieldIndex() const { return keyField_; }
    const TableField& GetKeyField() const;
    // The entry of the key text; -1 when absent.
    int FindKey(std::string_view text) const;
    // Whether FindKey(text) is the entry, told from the entry's key alone (keys matched against the table
    // they came from need no look-up); false may also mean that only the look-up tells.
    bool IsKeyAt(std::string_view text, std::uint32_t entry) const;
    // Rebuilds the key map; a repeated key value clears the key field and raises string 144.
    void ResetKey();

    // Times of the entries, in seconds.
    bool HasTimes() const { return hasTimes_; }
    void SetHasTimes(bool on);
    void SetTime(std::size_t i, std::int32_t seconds);
    std::int32_t GetTime(std::size_t i) const;
    void RefreshTimeTexts();
    // "001d 01:01:01" for one day, hour, minute and second.
    static std::string TimeText(std::int32_t seconds);

    // The axis parts that follow the entries; null when no factory made them.
    TableEntrySlots* GetSelection() const { return selection_.get(); }
    TableEntrySlots* GetDefaultGroups() const { return defaultGroups_.get(); }
    void SetSelection(std::unique_ptr<TableEntrySlots> selection) { selection_ = std::move(selection); }
    void SetDefaultGroups(std::unique_ptr<TableEntrySlots> groups) { defaultGroups_ = std::move(groups); }
    // The variable whose GROUP value is the current grouping; null (or an internal name) means the default
    // groups, whose own variable is set with SetDefaultGroupsVariable.
    script::VariableRecord* CurrentGroupsVariable() const { return currentGroups_; }
    bool UsesDefaultGroups() const;
    void SelectGroups(script::VariableRecord* variable);
    script::VariableRecord* DefaultGroupsVariable() const { return defaultGroupsVariable_; }
    void SetDefaultGroupsVariable(script::VariableRecord* variable) { defaultGroupsVariable_ = variable; }

    // The session variable that holds this table; null for a script table.
    script::VariableRecord* GetVariable() const { return variable_; }
    void SetVariable(script::VariableRecord* variable) { variable_ = variable; }
    // Marks a session table as the row (true) or column table; readers then check its size.
    void SetAxis(bool rows);
    bool IsAxisTable() const { return axis_ != Axis::None; }
    bool IsRowAxis() const { return axis_ == Axis::Rows; }

    const std::string& EntryWord() const { return entryWord_; }
    void SetEntryWord(const std::string& word) { entryWord_ = word; }
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    // The text template of the entries' information popup.
    const std::string& PopupTemplate() const { return popup_; }
    void SetPopupTemplate(const std::string& text) { popup_ = text; }
    bool IsChanged() const { return changed_ != 0; }
    void SetChanged(bool on) { changed_ = on ? 1 : 0; }

    // Whole table.
    void Clear();
    void ClearForFile(const std::string& name);
    // Copies the information fields, the times and the key index; gives the bytes of the copied values
    // plus 18 per time text.
    std::size_t CopyFields(const KTableInfo& other);

    // Element "Table"; reading checks every size (against the session for its axis tables) and fails the
    // reader on a damaged element.
    void WriteXml(XmlWriter& writer) const;
    void ReadXml(XmlReader& reader);

    // Tab-separated text of a script table: titles, then one line per row.
    void LoadText(const std::filesystem::path& file);
    void SaveText() const;

    // The largest table of a session. Every place that makes or grows a session and every reader checks
    // against it with the same text, so what a session can hold it can also save and open again.
    static constexpr std::uint32_t kMaxEntries = 1u << 22;
    static std::string TooManyEntriesText(long long count);
    // Raises KError with that text when count is negative or above kMaxEntries.
    static void CheckEntryCount(long long count);
    // The most values of one layer (each a value and its error): 16 GB.
    static constexpr std::uint64_t kMaxCells = std::uint64_t{1} << 31;
    // Raises KError naming the sizes when a layer of rows x columns would hold more than kMaxCells.
    static void CheckCellCount(std::uint64_t rows, std::uint64_t columns);
    // A session's row or column word names its variables ("Gene_fields"), and no program may name one
    // that starts with an underscore: raises KUnderscoreName for such a word, or for an empty one (the
    // name it would make is "_fields"), so that a session never holds a word its file could not give back.
    static void CheckEntryWord(const std::string& word);

private:
    enum class Axis { None, Rows, Columns };
    void ThrowIfNoField(int i) const;

    std::uint8_t changed_ = 1;
    std::uint32_t count_ = 0;
    std::vector<std::uint8_t> entryFlags_;
    std::vector<std::uint8_t> removed_;
    script::VariableRecord* variable_ = nullptr;
    std::string fileName_;
    std::string entryWord_;
    bool hasTimes_ = false;
    std::vector<std::int32_t> times_;
    TableField timeField_;
    TableField internalField_;
    // Owned one by one, so references to fields outlive additions.
    std::vector<std::unique_ptr<TableField>> fields_;
    int keyField_ = -1;
    std::unordered_map<std::string, std::uint32_t> keyMap_;
    // The map holds the key of each of the first indexed_ entries under that entry, and no other entry
    // under it.
    std::size_t indexed_ = 0;
    std::unique_ptr<TableEntrySlots> selection_;
    std::unique_ptr<TableEntrySlots> defaultGroups_;
    script::VariableRecord* currentGroups_ = nullptr;
    script::VariableRecord* defaultGroupsVariable_ = nullptr;
    std::string popup_;
    Axis axis_ = Axis::None;
};

} // namespace session
