// Selections: flags, hand edits, query evaluation and their combinations, undo state and the stored form.
#include "session/selection.h"

#include <algorithm>
#include <exception>
#include <numeric>

#include "foundation/arg_string.h"
#include "foundation/text_streams.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/composite_query.h"
#include "query/index_set_query.h"
#include "query/query_registry.h"
#include "query/query_session.h"
#include "query/trivial_query.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/session_lookup.h"
#include "session/stored_payload.h"

namespace session {

namespace {

// Null in gives null out, so a selection without a query is copied as one without a query.
std::unique_ptr<quon::Tquery> CopyOf(const quon::Tquery* query) {
    return query ? query->CloneQuery() : nullptr;
}

// A composite of kind K over the operands, in the order given.
template <class K>
std::unique_ptr<quon::Tquery> Combine(std::unique_ptr<quon::Tquery> first,
                                      std::unique_ptr<quon::Tquery> second) {
    // Both operands are moved in, so the new node owns them. A null second operand is left out and
    // gives a composite with one child.
    auto node = std::make_unique<K>();
    node->AddChild(std::move(first));
    if (second) node->AddChild(std::move(second));
    return node;
}

} // namespace

KSelection::~KSelection() = default;

void KSelection::Resize(std::size_t n) {
    // The three vectors must keep one length: Select walks touched_ and copies it over selected_
    // without a bounds check. Growing does not ask the query about the new entries; they stay 0
    // until EvaluateRange covers them.
    selected_.resize(n, 0);
    touched_.resize(n, 0);
    saved_.resize(n, 0);
}

void KSelection::Clear() {
    // The saved query and saved flags stay, so a state kept by Backup can still be fetched with
    // SavedState after clearing.
    query_.reset();
    dirty_ = 0;
    std::fill(selected_.begin(), selected_.end(), std::uint8_t{0});
    std::fill(touched_.begin(), touched_.end(), std::uint8_t{0});
}

bool KSelection::HasSelected() const {
    return std::any_of(selected_.begin(), selected_.end(), [](std::uint8_t f) { return f != 0; });
}

std::size_t KSelection::CountSelected() const {
    return static_cast<std::size_t>(
        std::count_if(selected_.begin(), selected_.end(), [](std::uint8_t f) { return f != 0; }));
}

// False means either that the entry is now deselected or that it lies past the end; in the second
// case nothing is marked. The query is not changed here, only when Commit folds the edit in.
bool KSelection::Toggle(std::size_t entry) {
    if (entry >= selected_.size()) return false;
    touched_[entry] = 1;
    selected_[entry] = selected_[entry] ? 0 : 1;
    lastState_ = selected_[entry];
    dirty_ = 1;
    return lastState_ != 0;
}

bool KSelection::ToggleEntries(std::span<const std::uint32_t> entries) {
    bool all = true;
    bool any = false;
    // The new state depends on all listed entries, so a first pass reads the flags before a second
    // one writes them. With flags 1,0,1 and entries 0 and 1, all becomes false and both are set to
    // 1; the same call again finds both set and clears them.
    for (std::uint32_t e : entries) {
        if (e >= selected_.size()) continue;
        any = true;
        all = all && selected_[e];
    }
    const std::uint8_t state = all ? 0 : 1;
    // Without a single entry in range there is no edit, so lastState_ and dirty_ must stay as they
    // are.
    if (!any) return false;
    for (std::uint32_t e : entries) {
        if (e >= selected_.size()) continue;
        selected_[e] = state;
        touched_[e] = 1;
    }
    lastState_ = state;
    dirty_ = 1;
    return state != 0;
}

bool KSelection::ToggleRange(std::size_t first, std::size_t last, std::span<const std::uint32_t> order) {
    if (order.empty() || first > last || first >= order.size()) return false;
    // last is inclusive and is cut to the end of the order. With five positions, first 3 and last
    // 9, last becomes 4 and the subspan takes 4 - 3 + 1 = 2 entries.
    last = std::min(last, order.size() - 1);
    return ToggleEntries(order.subspan(first, last - first + 1));
}

void KSelection::SetRange(std::size_t first, std::size_t last, std::span<const std::uint32_t> order,
                          bool state) {
    if (order.empty() || first > last || first >= order.size()) return;
    last = std::min(last, order.size() - 1);
    for (std::size_t p = first; p <= last; ++p) {
        // Positions are translated to entries through the displayed order, so a run of neighbours
        // on screen may be scattered in the flag vector. Entries the selection does not have are
        // skipped.
        const std::uint32_t e = order[p];
        if (e >= selected_.size()) continue;
        selected_[e] = state ? 1 : 0;
        touched_[e] = 1;
    }
    lastState_ = state ? 1 : 0;
    dirty_ = 1;
}

void KSelection::SelectAll() {
    // all_of is true for an empty range, so without the first test an empty selection would be
    // cleared instead of getting its query.
    if (!selected_.empty() &&
        std::all_of(selected_.begin(), selected_.end(), [](std::uint8_t f) { return f != 0; })) {
        Clear();
        return;
    }
    query_ = std::make_unique<KTrivialQuery>();
    std::fill(selected_.begin(), selected_.end(), std::uint8_t{1});
    // The new query accounts for every flag, so no hand edit is left for Commit to fold in.
    std::fill(touched_.begin(), touched_.end(), std::uint8_t{0});
    dirty_ = 0;
}

void KSelection::Invert() {
    if (!query_) {
        SelectAll();
        return;
    }
    auto negation = std::make_unique<quon::Tquery_not>();
    // The present query becomes the only child of the NOT, so inverting twice nests one NOT in
    // another. The flags are flipped directly, which spares evaluating the query for the whole
    // table.
    negation->AddChild(std::move(query_));
    query_ = std::move(negation);
    for (std::uint8_t& f : selected_)
        f = f ? 0 : 1;
}

void KSelection::Commit() {
    // Without hand edits the query is kept. With them it is replaced, not combined: flags 0,1,0,1
    // give an index set of 1 and 3, and the former query is dropped.
    if (!dirty_) return;
    std::vector<std::int32_t> indices;
    for (std::size_t i = 0; i < selected_.size(); ++i)
        if (selected_[i]) indices.push_back(static_cast<std::int32_t>(i));
    if (indices.empty()) {
        query_.reset();
    } else {
        query_ = std::make_unique<KIndexSetQuery>(std::move(indices));
    }
    std::fill(touched_.begin(), touched_.end(), std::uint8_t{0});
    dirty_ = 0;
}

void KSelection::Select(std::unique_ptr<quon::Tquery> query, int mode, const ProgressLink& progress) {
    if (!query) {
        if (mode == kReplace) Clear();
        return;
    }
    try {
        // touched_ serves as scratch space for the answers. selected_ and query_ are not written
        // until every entry has been evaluated, so an exception halfway through leaves both as
        // they were.
        query->RefreshInCalculation(progress);
        if (!progress.KeepGoing()) return;
        for (std::size_t i = 0; i < touched_.size(); ++i)
            touched_[i] = query->Evaluate(static_cast<std::int64_t>(i)) ? 1 : 0;
    } catch (const std::exception& e) {
        // An interrupted run says nothing: the person stopped it.
        if (!progress.KeepGoing()) {
            std::fill(touched_.begin(), touched_.end(), std::uint8_t{0});
            return;
        }
        {
            // The braces bound the lock: it is held for the whole message and given back before
            // the flags are cleared.
            auto lock = SyntaxStreamLock();
            SyntaxStream() << "Runtime Error : generating selection from the following script failed:\n\n"
                           << *query << "\n\ndue to the following error: \n\n"
                           << e.what() << std::endl;
        }
        std::fill(touched_.begin(), touched_.end(), std::uint8_t{0});
        return;
    }
    // With no query to combine with, each mode acts as replace, and the flags are overwritten by
    // the new answers.
    const bool combine = query_ && (mode == kAnd || mode == kOr || mode == kXor);
    if (combine) {
        std::unique_ptr<quon::Tquery> previous = std::move(query_);
        if (mode == kAnd) {
            query_ = Combine<quon::Tquery_and>(std::move(query), std::move(previous));
        } else if (mode == kOr) {
            query_ = Combine<quon::Tquery_or>(std::move(query), std::move(previous));
        } else {
            query_ = Combine<quon::Tquery_xor>(std::move(query), std::move(previous));
        }
        // The flags are combined from the answers already at hand, without evaluating the new
        // composite. For a selected entry the query rejects (s true, r false), and gives 0, or
        // gives 1 and xor gives 1; when both are true, xor gives 0.
        for (std::size_t i = 0; i < selected_.size(); ++i) {
            const bool s = selected_[i] != 0;
            const bool r = touched_[i] != 0;
            const bool v = mode == kAnd ? (s && r) : mode == kOr ? (s || r) : (s != r);
            selected_[i] = v ? 1 : 0;
        }
    } else {
        query_ = std::move(query);
        std::copy(touched_.begin(), touched_.end(), selected_.begin());
    }
    std::fill(touched_.begin(), touched_.end(), std::uint8_t{0});
}

// Entries outside the range keep their flags. After a table has grown, passing the old size as
// from fills in just the new entries. The query is refreshed once, before the loop, and not per
// entry.
void KSelection::EvaluateRange(std::size_t from, std::size_t to) {
    if (!query_) return;
    query_->Refresh();
    to = std::min(to, selected_.size());
    for (std::size_t i = from; i < to; ++i)
        selected_[i] = query_->Evaluate(static_cast<std::int64_t>(i)) ? 1 : 0;
}

void KSelection::Reevaluate() {
    EvaluateRange(0, selected_.size());
}

// There is one saved state, so each call replaces the one before. The touched marks and dirty_ are
// not part of it.
void KSelection::Backup() {
    saved_ = selected_;
    savedQuery_ = CopyOf(query_.get());
}

void KSelection::SetState(const std::vector<std::uint8_t>& flags, const KSelection& source) {
    // The source may be the saved state itself, so its query is copied before Backup replaces it.
    std::unique_ptr<quon::Tquery> query = &source == this ? nullptr : CopyOf(source.query_.get());
    Backup();
    selected_ = flags;
    // Every flag vector keeps the length of the selected flags.
    touched_.resize(selected_.size(), 0);
    saved_.resize(selected_.size(), 0);
    if (&source != this) query_ = std::move(query);
}

// Narrower than CopyFrom: the variable, the saved query, lastState_ and dirty_ remain this
// selection's own. KBoolTable::CopySized relies on this to put a value back without tying it to
// another variable.
void KSelection::TakeQueryAndFlags(const KSelection& other) {
    if (&other == this) return;
    query_ = CopyOf(other.query_.get());
    selected_ = other.selected_;
    touched_.resize(selected_.size(), 0);
    saved_.resize(selected_.size(), 0);
}

// The result stands alone: it has no variable and no axis, is not dirty, and its own saved state
// is blank.
KSelection KSelection::SavedState() const {
    KSelection state;
    state.query_ = CopyOf(savedQuery_.get());
    state.selected_ = saved_;
    state.touched_.assign(saved_.size(), 0);
    state.saved_.assign(saved_.size(), 0);
    return state;
}

// axis_ is not copied: the target keeps the axis the session gave it, against which ReadXml checks
// the entry count.
void KSelection::CopyFrom(const KSelection& other) {
    if (&other == this) return;
    query_ = CopyOf(other.query_.get());
    savedQuery_ = CopyOf(other.savedQuery_.get());
    saved_ = other.saved_;
    touched_ = other.touched_;
    selected_ = other.selected_;
    lastState_ = other.lastState_;
    dirty_ = other.dirty_;
    variable_ = other.variable_;
}

// Hand edits not yet committed reach the stored flags but not the stored query. The saved state
// and the touched marks are not written.
void KSelection::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Selection");
    // The marker goes on the start tag, which the query element closes; the payload follows it.
    node.WriteAttribute("Encryption", "BASE64");
    ApplicationQueryRegistry().WriteQuery(query_.get(), writer);
    node.WriteArray(selected_.data(), selected_.size());
}

namespace {

// The flags of a byte block: at most the largest table, exactly the session's count for an axis, and
// every flag 0 or 1 afterwards.
bool ReadFlags(XmlReader& reader, std::vector<std::uint8_t>& flags, int axis) {
    std::size_t limit = KTableInfo::kMaxEntries;
    const SessionLookup* session = axis >= 0 ? ScopedSessionLookup::Current() : nullptr;
    // Without a current session, or with axis -1, the table maximum is only an upper bound. With
    // both, the count must match: an axis of 40 entries refuses 39 as well as 41.
    if (session) limit = session->EntryCount(axis == 1);
    const bool sound = ReadStoredPayload(reader, [&](BinaryReader& in) -> std::string {
        std::uint32_t count = 0;
        if (!in.ReadCount(count)) return {};
        // The count is checked before the resize, so a damaged one cannot demand a huge
        // allocation.
        if (count > limit || (session && count != limit))
            return ArgString(LoadResString(kStrSelectionFlagCount)).Arg(count).Arg(limit).Text();
        flags.resize(count);
        in.ReadElements(flags.data(), count);
        return {};
    });
    if (!sound) return false;
    // Any nonzero byte becomes 1, since KBoolTable::ElementAt hands these bytes out as bools.
    for (std::uint8_t& f : flags)
        f = f ? 1 : 0;
    return true;
}

// Older documents hold the bare byte block where newer ones hold an element.
bool ContentStartsWithElement(XmlReader& reader) {
    if (!reader.PendingName().empty()) return true;
    std::istream& in = reader.Stream();
    while (in.good()) {
        // peek leaves the deciding character in the stream for the code that reads next; only
        // white space is consumed. At the end of the stream it gives no '<', so the answer is
        // false.
        const int c = in.peek();
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return c == '<';
        in.get();
    }
    return false;
}

} // namespace

void KSelection::ReadXml(XmlReader& reader, const QuerySession& session) {
    std::vector<std::uint8_t> flags;
    std::unique_ptr<quon::Tquery> query;
    if (!reader.Ok()) return;
    if (!ContentStartsWithElement(reader)) {
        if (!ReadFlags(reader, flags, axis_)) return;
    } else {
        XmlReadNode node(reader, "Selection");
        if (!node.Found() || !reader.Ok()) return;
        query = ReadQueryElement(reader, session);
        if (!reader.Ok() || !ReadFlags(reader, flags, axis_)) return;
    }
    // Everything so far went into locals, and node has been destroyed by now. A reader that failed
    // at any point up to here therefore changes no member. A bare block leaves query null, which
    // drops the present query below.
    if (!reader.Ok()) return;
    query_ = std::move(query);
    selected_ = std::move(flags);
    touched_.assign(selected_.size(), 0);
    saved_.assign(selected_.size(), 0);
    dirty_ = 0;
}

KSelection& SelectionOf(const KTableInfo& table) {
    // The cast gives null both for a table without a selection slot and for a slot object of
    // another class, so both end in the same error.
    auto* selection = dynamic_cast<KSelection*>(table.GetSelection());
    if (!selection) script::ThrowUndefinedReference();
    return *selection;
}

} // namespace session
