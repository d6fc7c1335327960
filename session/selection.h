// Selections: one flag per entry of an information table with the query that produced them, combined by
// replace, and, or and xor, edited by hand and folded back into a query; their stored form.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/progress_link.h"
#include "query/tquery.h"
#include "session/table_info.h"

class QuerySession;
class XmlReader;
class XmlWriter;

namespace script {
class VariableRecord;
} // namespace script

namespace session {

class KSelection : public TableEntrySlots {
public:
    enum Mode { kReplace = 0, kAnd = 1, kOr = 2, kXor = 3 };

    KSelection() = default;
    KSelection(const KSelection& other) { CopyFrom(other); }
    KSelection& operator=(const KSelection& other) {
        CopyFrom(other);
        return *this;
    }
    ~KSelection() override;

    const quon::Tquery* Query() const { return query_.get(); }
    const quon::Tquery* SavedQuery() const { return savedQuery_.get(); }
    const std::vector<std::uint8_t>& SelectedFlags() const { return selected_; }
    const std::vector<std::uint8_t>& TouchedFlags() const { return touched_; }
    const std::vector<std::uint8_t>& SavedFlags() const { return saved_; }
    std::size_t Size() const { return selected_.size(); }
    bool IsSelected(std::size_t entry) const { return entry < selected_.size() && selected_[entry]; }
    // The flag of an entry below Size(), for scripts that index the selection.
    std::uint8_t& Flag(std::size_t entry) { return selected_[entry]; }
    bool IsDirty() const { return dirty_ != 0; }
    bool LastState() const { return lastState_ != 0; }

    script::VariableRecord* GetVariable() const { return variable_; }
    void SetVariable(script::VariableRecord* variable) { variable_ = variable; }
    // The axis the session made the selection for: a stored one must have the session's entry count.
    void SetAxis(bool rows) { axis_ = rows ? 1 : 0; }

    // The three flag vectors take n entries; new entries are 0.
    void Resize(std::size_t n);
    // No query, nothing dirty, every flag 0; the size stays.
    void Clear() override;
    bool HasSelected() const;
    std::size_t CountSelected() const;

    // Hand edits: they mark the entries touched and the selection dirty, and give the new state.
    bool Toggle(std::size_t entry);
    // Deselects all when every listed entry is selected (or the list is empty), else selects all.
    bool ToggleEntries(std::span<const std::uint32_t> entries);
    // The same over positions first..last (inclusive) of the displayed order.
    bool ToggleRange(std::size_t first, std::size_t last, std::span<const std::uint32_t> order);
    void SetRange(std::size_t first, std::size_t last, std::span<const std::uint32_t> order, bool state);

    // Clears when every entry is selected, else selects everything with an "ALL" query.
    void SelectAll();
    // NOT over the query with every flag inverted; without a query, SelectAll.
    void Invert();
    // Folds hand edits into a "Selection" query of the selected entries (none when nothing is selected).
    void Commit();
    // Takes the query and evaluates it for every entry, combined with the present selection by the
    // mode. A query that fails is reported on the syntax stream and leaves the selection as it was; inside
    // an interrupted calculation it leaves it as it was without a report.
    void Select(std::unique_ptr<quon::Tquery> query, int mode, const ProgressLink& progress = ProgressLink());
    // The query's answer for entries from..to-1 (every entry); nothing without a query.
    void EvaluateRange(std::size_t from, std::size_t to);
    void Reevaluate();

    // Saved state for undo: the selected flags and a copy of the query.
    void Backup();
    // Backup, then these flags and (unless the source is this selection) a copy of the source's query.
    void SetState(const std::vector<std::uint8_t>& flags, const KSelection& source);
    void TakeQueryAndFlags(const KSelection& other);
    // A selection holding a copy of the saved query and the saved flags.
    KSelection SavedState() const;
    // Everything: queries (as copies), the three flag vectors, last state, dirty and the variable.
    void CopyFrom(const KSelection& other);

    // Element "Selection": the query as the registry writes it, then the flags as a counted byte block.
    void WriteXml(XmlWriter& writer) const;
    // Reads "Selection", or a bare byte block (older documents). The flags must not exceed the largest
    // table, and must match the session's entry count when the selection belongs to one of its axes; a
    // damaged element fails the reader and leaves the selection unchanged.
    void ReadXml(XmlReader& reader, const QuerySession& session);

    // Table slots: the selection follows its table's entry count.
    void SetEntryCount(std::uint32_t count) override { Resize(count); }
    void AddEntries(std::uint32_t count) override { Resize(selected_.size() + count); }

private:
    std::unique_ptr<quon::Tquery> query_;
    std::unique_ptr<quon::Tquery> savedQuery_;
    std::vector<std::uint8_t> saved_;
    std::vector<std::uint8_t> touched_;
    std::vector<std::uint8_t> selected_;
    std::uint8_t lastState_ = 0;
    std::uint8_t dirty_ = 0;
    script::VariableRecord* variable_ = nullptr;
    // -1: no axis; 1 rows; 0 columns.
    std::int8_t axis_ = -1;
};

// The selection and the selection flags of a table; "Accessing undefined reference!" when the table has
// none (a table made before the selection classes were installed).
KSelection& SelectionOf(const KTableInfo& table);

} // namespace session
