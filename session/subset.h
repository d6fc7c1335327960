// Subsets: ordered row and column index lists filtered out of a parent subset, the subset tree, the
// pairings with layers and the registry of the windows that show a subset.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "script/core/program.h"
#include "session/curve_list.h"

class ProgressLink;
class SessionLookup;
class XmlReader;
class XmlWriter;

namespace script {
class VariableRecord;
} // namespace script

namespace session {

class KResultPart;
class Subset;
class Updateable;

// The session a subset is installed in. It hears when the subset passes from one variable to another, so
// that what it keeps per variable (the change counter each pairing follows) goes with the subset.
class SubsetHost {
public:
    virtual void SubsetPassed(Subset& subset) = 0;

protected:
    ~SubsetHost() = default;
};

// The query an axis of a subset was filtered with (a QUERY value): evaluated per session index and cloned
// when the subset is copied. The query classes implement it.
class SubsetQuery {
public:
    virtual ~SubsetQuery() = default;
    virtual std::unique_ptr<SubsetQuery> Clone() const = 0;
    // Brings the query up to date with the session before entries are tested.
    virtual void Refresh() {}
    virtual bool Matches(std::uint32_t index) = 0;
    // Element "Query" with the attribute "Name" (the kind) and the query's own content.
    virtual void WriteXml(XmlWriter& writer) const = 0;
};

// Reads an element "Query"; none for an empty kind name or a kind that no query class registered.
using SubsetQueryReader = std::unique_ptr<SubsetQuery> (*)(XmlReader& reader, const SessionLookup& session);
// The query classes install theirs; without one every stored query reads as none.
void InstallSubsetQueryReader(SubsetQueryReader reader);
std::unique_ptr<SubsetQuery> ReadSubsetQuery(XmlReader& reader, const SessionLookup& session);
// The element of no query: "Query" with an empty Name.
void WriteSubsetQuery(XmlWriter& writer, const SubsetQuery* query);

// One axis of a subset: session indices in display order, each at most once, optionally kept sorted by the
// VECTOR result of an order program. An empty program (never compiled) stands for no order.
class SubsetIndexSet {
public:
    std::vector<std::uint32_t>& Entries() { return entries_; }
    const std::vector<std::uint32_t>& Entries() const { return entries_; }
    std::size_t Size() const { return entries_.size(); }
    const script::KProgram& OrderProgram() const { return order_; }
    std::uint32_t Stamp() const { return stamp_; }

    void Clear();
    void InitAll(std::uint32_t n);
    // The indices whose flag is not 0, ascending.
    void FromFlags(std::span<const std::uint8_t> flags);
    void SetOrder(script::KProgram program);
    // Stable-sorts the entries by element i of the order program's last result (the value only) when the
    // program ran since the stamp. The stamp is kept, so later calls sort again; that changes nothing
    // until the program runs anew. NaN keys sort last.
    void ApplyOrder();
    // The source's entries that the query accepts, in the source's order (all of them, with the source's
    // order, without a query); then the own order program when it is compiled, else the source's.
    void AssignFiltered(SubsetQuery* query, const SubsetIndexSet& source);
    static std::vector<std::uint32_t> Iota(std::uint32_t n);

    // Element "Entries": Size, the base64 payload of the indices, then "Order" with the program's Counter
    // (-1 for none).
    void WriteXml(XmlWriter& writer) const;
    // Every entry must lie below the session's count for the axis and appear once.
    void ReadXml(XmlReader& reader, const SessionLookup& session, bool rows);

    void CopyFrom(const SubsetIndexSet& other);

private:
    std::vector<std::uint32_t> entries_;
    script::KProgram order_;
    std::uint32_t stamp_ = 0;
};

// The record of one (subset, layer) pairing: its histogram and stored results. The result store's pairing
// class implements it.
class SubsetPairing {
public:
    virtual ~SubsetPairing() = default;
    virtual void RecalculateHistogram(const ProgressLink& progress) = 0;
};

// A query value that owns its query and clones it on copy.
class SubsetQueryHolder {
public:
    SubsetQueryHolder() = default;
    SubsetQueryHolder(const SubsetQueryHolder& other)
        : query_(other.query_ ? other.query_->Clone() : nullptr) {}
    SubsetQueryHolder& operator=(const SubsetQueryHolder& other) {
        if (this != &other) query_ = other.query_ ? other.query_->Clone() : nullptr;
        return *this;
    }
    SubsetQueryHolder(SubsetQueryHolder&&) = default;
    SubsetQueryHolder& operator=(SubsetQueryHolder&&) = default;
    explicit SubsetQueryHolder(std::unique_ptr<SubsetQuery> query) : query_(std::move(query)) {}

    SubsetQuery* Get() const { return query_.get(); }
    void Reset(std::unique_ptr<SubsetQuery> query) { query_ = std::move(query); }
    explicit operator bool() const { return query_ != nullptr; }

private:
    std::unique_ptr<SubsetQuery> query_;
};

class Subset {
public:
    Subset() = default;
    Subset(const Subset&) = delete;
    Subset& operator=(const Subset&) = delete;
    // With a variable: Detach.
    ~Subset();

    script::VariableRecord* GetVariable() const { return variable_; }
    // The subset's number in its session, which gives its place there (the complete set is 0).
    std::int32_t Number() const { return number_; }
    void SetNumber(std::int32_t n) { number_ = n; }
    // Gives the subset its variable. The tree links name subsets by their variables; they are followed
    // only while that variable holds its subset, so a link to a variable that is gone reads as none.
    void SetVariable(script::VariableRecord* variable);
    // Leaves the tree as a destroyed subset does: out of its parent's children (unless the parent's name
    // is internal), its children handed to its parent; then the subset has no variable. Done when the
    // subset goes and when its variable stops holding it (the variable is destroyed or takes another
    // subset), so that no link outlives the variable it names.
    void Detach();
    // Detach when `handle` is the handle that the subset's variable holds.
    void DetachIfHeldBy(const void* handle);
    // The subset a variable holds as its own (through SetVariable); null for any other variable.
    static Subset* OfVariable(const script::VariableRecord* variable);
    // The variables whose values hold this subset: its own first, then those a reference gave it to, in
    // the order they took it. When its own variable lets go, the subset passes to the next one, so that
    // it stays what the variables that hold it name, as a saved session lists it.
    const std::vector<script::VariableRecord*>& Holders() const { return holders_; }
    void AddHolder(script::VariableRecord* variable);
    void RemoveHolder(script::VariableRecord* variable);
    // The session the subset is installed in; null once it left it (or for a free-standing value).
    SubsetHost* Host() const { return host_; }
    void SetHost(SubsetHost* host) { host_ = host; }
    // The handle the subset's variable holds; "Accessing undefined reference!" without one.
    class KSubsetAccess& GetAccess() const;

    SubsetIndexSet& Rows() { return rows_; }
    const SubsetIndexSet& Rows() const { return rows_; }
    SubsetIndexSet& Columns() { return columns_; }
    const SubsetIndexSet& Columns() const { return columns_; }
    SubsetQuery* RowQuery() const { return rowQuery_.Get(); }
    SubsetQuery* ColumnQuery() const { return columnQuery_.Get(); }

    // The parent's subset; null without a parent or when the parent's variable no longer holds it.
    Subset* GetParent() const;
    script::VariableRecord* ParentVariable() const { return parent_; }
    // The first subset upwards without an initialized parent; a damaged loop of parents ends at the
    // subset where it would close.
    Subset* GetRoot();
    void SetParent(Subset* parent);
    const std::vector<script::VariableRecord*>& Children() const { return children_; }
    // The children as the session lists them under `holder`, one of the subset's holders: every
    // variable that holds a child subset, in the session's order; none under a variable that only shares
    // this subset, since a child names the subset by its own variable.
    std::vector<script::VariableRecord*> ListedChildren(const script::VariableRecord* holder) const;
    // Forgets the children whose subsets name another parent (or none), as a stored tree may list a child
    // under two subsets that shared one.
    void KeepOwnChildren();
    // Copies (clones) both queries.
    void SetQueries(const SubsetQuery* rowQuery, const SubsetQuery* columnQuery);
    // Columns, then rows, filtered again from the parent's; nothing without a parent.
    void Recompute();

    // A new pairing goes before that of `before` (at the end without it).
    void AddLayer(script::VariableRecord* layerVariable, std::unique_ptr<SubsetPairing> pairing,
                  script::VariableRecord* before = nullptr);
    void RemoveLayer(script::VariableRecord* layerVariable);
    SubsetPairing* FindPairing(script::VariableRecord* layerVariable) const;
    std::size_t PairingCount() const { return pairings_.size(); }
    // In the order the layers were paired (the session's order of layers).
    const std::vector<std::pair<script::VariableRecord*, std::unique_ptr<SubsetPairing>>>& Pairings() const {
        return pairings_;
    }
    void RecalculatePairings(const ProgressLink& progress);

    // Gives 4 x (row entries + column entries).
    std::size_t CopyFrom(const Subset& source);

    // Element "Subset": "Row" and "Column" (index set, then query), then "Tree" with the parent and the
    // children by name.
    void WriteXml(XmlWriter& writer) const;
    // The parent and children must be subset variables of the session; taken as written.
    void ReadXml(XmlReader& reader, const SessionLookup& session);

private:
    void RemoveChild(script::VariableRecord* child);
    void AddChild(script::VariableRecord* child);
    // Makes `next`, a holder, the subset's own variable in the place of the one that let go.
    void PassTo(script::VariableRecord* next);
    // A subset of the session that no variable held is taken up by the one that now holds it.
    void Adopt(script::VariableRecord* holder);

    // In installation order; a session has few layers.
    std::vector<std::pair<script::VariableRecord*, std::unique_ptr<SubsetPairing>>> pairings_;
    SubsetIndexSet rows_;
    SubsetIndexSet columns_;
    SubsetQueryHolder rowQuery_;
    SubsetQueryHolder columnQuery_;
    script::VariableRecord* parent_ = nullptr;
    // In the order of their numbers, the session's order, as a session read from its file has them;
    // each once.
    std::vector<script::VariableRecord*> children_;
    script::VariableRecord* variable_ = nullptr;
    std::vector<script::VariableRecord*> holders_;
    SubsetHost* host_ = nullptr;
    std::int32_t number_ = 0;
};

// One subset with the windows and profiles kept for it.
class SubsetAccessImpl {
public:
    std::map<std::pair<std::uint32_t, bool>, Updateable*> analysisViews;
    std::list<Updateable*> views;
    Subset subset;
    bool mainViewOpened = false;
    CurveList rowProfiles;
    CurveList columnProfiles;
};

// Whether a view kind keeps separate analysis views for rows and columns; the shell installs its
// registry's answer. Without it the kind 0 ("Main") keeps one view and every other kind two.
using ViewKindSeparation = bool (*)(std::uint32_t kind);
void InstallViewKindSeparation(ViewKindSeparation separation);

// The value of a SUBSET variable: a shared handle to one subset. The handle a session variable holds
// knows that variable (HoldFor): when it goes or takes another subset, the subset it held hears that the
// variable let go (Subset::RemoveHolder). A copy or a moved handle is nobody's value.
class KSubsetAccess {
public:
    // A fresh uninitialized subset (no variable, number 0, empty sets and registries).
    KSubsetAccess() : impl_(std::make_shared<SubsetAccessImpl>()) {}
    explicit KSubsetAccess(std::shared_ptr<SubsetAccessImpl> impl) : impl_(std::move(impl)) {}
    KSubsetAccess(const KSubsetAccess& other) : impl_(other.impl_) {}
    // A variable's value keeps its subset when something is moved out of it.
    KSubsetAccess(KSubsetAccess&& other) noexcept
        : impl_(other.holder_ ? other.impl_ : std::move(other.impl_)) {}
    KSubsetAccess& operator=(const KSubsetAccess& other);
    KSubsetAccess& operator=(KSubsetAccess&& other) noexcept;
    ~KSubsetAccess();
    static KSubsetAccess Empty() { return KSubsetAccess(std::shared_ptr<SubsetAccessImpl>()); }

    bool IsEmpty() const { return !impl_; }
    SubsetAccessImpl& Impl() const;
    // "You are using an uninitialized subset!" for a subset without variable.
    Subset& GetSubset() const;
    Subset& GetSubsetUnchecked() const { return Impl().subset; }
    const std::string& GetName() const;
    script::VariableRecord* GetVariable() const { return Impl().subset.GetVariable(); }
    std::int32_t SubsetNumber() const { return Impl().subset.Number(); }
    void SetSubsetNumber(std::int32_t n) const { Impl().subset.SetNumber(n); }

    std::list<Updateable*>& GetViews() const { return Impl().views; }
    CurveList& GetCurves(bool rows) const { return rows ? Impl().rowProfiles : Impl().columnProfiles; }
    void AddAnalysisView(std::uint32_t kind, bool direction, Updateable* view) const;
    Updateable* FindAnalysisView(std::uint32_t kind, bool direction) const;
    void RemoveAnalysisView(std::uint32_t kind, bool direction) const;
    void AddView(Updateable* view) const;
    void RemoveView(Updateable* view) const;
    // Analysis views first, then the other views.
    void NotifyViews(int axis, bool flag) const;
    // Every view hears that the order of the rows (true) or columns changed.
    void NotifyArrangement(bool rows, bool byDendrogram) const;
    // The data-matrix window, if the subset has one, hears that its tree of the rows (or columns) changed.
    void TreeChanged(const KResultPart* tree, bool rows) const;
    void ForEachView(const std::function<void(Updateable&)>& operation) const;
    void CloseAllViews() const;
    void CloseInvalidViews() const;

    const std::shared_ptr<SubsetAccessImpl>& Shared() const { return impl_; }
    friend bool operator==(const KSubsetAccess& a, const KSubsetAccess& b) { return a.impl_ == b.impl_; }

    // Marks this handle as the value of `variable`, so that the subsets it holds know it among their
    // holders.
    void HoldFor(script::VariableRecord* variable);

private:
    void Leave() noexcept;
    void Take();

    std::shared_ptr<SubsetAccessImpl> impl_;
    script::VariableRecord* holder_ = nullptr;
};

// The order of the session's subset set: by subset number.
bool SubsetNumberLess(const KSubsetAccess& a, const KSubsetAccess& b);

inline constexpr const char* kUninitializedSubsetText = "You are using an uninitialized subset!";

} // namespace session
