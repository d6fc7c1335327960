// The PCA result part: copies, the stored forms (session XML and comparison-file block), display ranges,
// profile projection and the settings arguments of its calculating call.
//
// Both stored forms are outside input: every count, matrix size and index is checked against the pairing
// before anything is allocated, and a form that does not fit leaves the part reset.
#include "analysis/multivariate/pca.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/arg_string.h"
#include "foundation/base64.h"
#include "foundation/tsx_binfile.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "script/core/ref_table.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::FindSubsetLayer;
using session::Groups;
using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;
using session::LayerData;
using session::SubsetLayer;

namespace {

// Holds one principal component result and moves it in and out: Publish takes a computed one,
// CopyFrom and Clone copy one, ReadXml and ReadComparisonBlock load one. The loaders raise valid_
// only once the data is in place, and ProjectProfile, ComputeRanges and WriteXml test it before
// they touch the matrices. A loaded result has N rows of scores and C rows of loadings, both K
// columns wide, with index, mean and deviation lists of the same N or C. ReadLock guards changes
// as well as reads, and it nests: ReadXml holds it while calling Reset, which takes it again.
constexpr std::uint32_t kLoadErrorText = 163;

// The row count is stored as x and the column count as y, the order in which ReadMatrix compares
// them. The cells follow as one run, row after row.
void WriteMatrix(XmlWriter& writer, const MeasurementMatrix& m) {
    XmlWriteNode node(writer, "Matrix2D");
    node.WriteAttribute("x", static_cast<unsigned>(m.Rows()));
    node.WriteAttribute("y", static_cast<unsigned>(m.Columns()));
    WriteMeasurements(node, m.Cells());
}

// The stored "x" and "y" must be the counts the part already read: the payload then fills them exactly.
bool ReadMatrix(XmlReader& reader, MeasurementMatrix& m, std::uint32_t rows, std::uint32_t columns) {
    XmlReadNode node(reader, "Matrix2D");
    unsigned x = 0, y = 0;
    node.ReadAttribute("x", x);
    node.ReadAttribute("y", y);
    if (!reader.Ok()) return false;
    if (x != rows || y != columns) {
        reader.Error("The stored matrix does not match its counts.");
        return false;
    }
    reader.ClearAttributesReadable();
    std::vector<KElement> cells;
    ReadMeasurements(node, cells);
    // The product is formed in size_t so that it does not wrap at 32 bits where size_t is wider.
    // The test comes before m is touched: m[i] relies on exactly x times y cells, and a short
    // payload would leave the last rows outside the vector.
    if (!reader.Ok() || cells.size() != static_cast<std::size_t>(x) * y) {
        if (reader.Ok()) reader.Error("Unable to read array.");
        return false;
    }
    m.Resize(x, y);
    m.Cells() = std::move(cells);
    return true;
}

void WriteList(XmlWriter& writer, const char* name, const std::vector<KElement>& list) {
    XmlWriteNode node(writer, name);
    WriteMeasurements(node, list);
}

// Reads straight into list, so after a wrong length the list is already changed and the caller has
// to drop the whole result, as ReadXml does through Reset. With a count of 12, both 11 and 13
// values fail.
bool ReadList(XmlReader& reader, const char* name, std::vector<KElement>& list, std::size_t count) {
    XmlReadNode node(reader, name);
    if (!reader.Ok()) return false;
    ReadMeasurements(node, list);
    if (reader.Ok() && list.size() != count) reader.Error("The stored list does not match its count.");
    return reader.Ok();
}

void WriteIndices(XmlWriter& writer, const char* name, const std::vector<std::uint32_t>& list) {
    XmlWriteNode node(writer, name);
    std::vector<int> v(list.begin(), list.end());
    node.WriteVector(v);
}

// Fills list only after the last index has passed, so a bad one leaves it as it was. With an axis
// of 12, indices 0 to 11 pass, while 12 and -1 fail.
bool ReadIndices(XmlReader& reader, const char* name, std::vector<std::uint32_t>& list, std::uint32_t axis) {
    XmlReadNode node(reader, name);
    if (!reader.Ok()) return false;
    std::vector<int> v;
    node.ReadVector(v);
    if (!reader.Ok()) return false;
    for (int i : v)
        if (i < 0 || static_cast<std::uint32_t>(i) >= axis) {
            reader.Error("A stored index lies outside the session.");
            return false;
        }
    list.assign(v.begin(), v.end());
    return true;
}

void WidenRange(double& lo, double& hi) {
    if (hi < 0) hi = 0;
    if (lo > 0) lo = 0;
    if (!(hi > lo)) {
        const double m = lo;
        lo = m - 1;
        hi = m + 1;
    }
    const double d = (hi - lo) * 0.15;
    hi += d;
    lo -= d;
}

// Ranges of the first `columns` columns of a matrix: values, and values widened by their errors. One pass
// over the rows, which lie one after another; each column's cells are still taken in row order.
struct ColumnRange {
    // The bounds start inverted so that the first cell replaces both. For a matrix without rows
    // they stay inverted, and WidenRange turns them into -1.3..1.3.
    double lo = 1e20, hi = -1e20, errLo = 1e20, errHi = -1e20;
};
std::vector<ColumnRange> ColumnRanges(const MeasurementMatrix& m, std::size_t columns) {
    std::vector<ColumnRange> ranges(columns);
    for (std::size_t i = 0; i < m.Rows(); ++i) {
        const KElement* row = m[i];
        for (std::size_t k = 0; k < columns; ++k) {
            const KElement& e = row[k];
            ColumnRange& r = ranges[k];
            r.lo = std::min<double>(r.lo, e.value);
            r.hi = std::max<double>(r.hi, e.value);
            // The value is converted to double before the error is taken off or added, so the
            // bound is not rounded to float first.
            r.errLo = std::min<double>(r.errLo, double(e.value) - e.error);
            r.errHi = std::max<double>(r.errHi, double(e.value) + e.error);
        }
    }
    for (ColumnRange& r : ranges) {
        WidenRange(r.lo, r.hi);
        WidenRange(r.errLo, r.errHi);
    }
    return ranges;
}

} // namespace

void MeasurementMatrix::Resize(std::size_t rows, std::size_t columns) {
    // Dividing instead of multiplying keeps the test itself from overflowing; the zero check
    // guards that division. The counts are set after assign, so if the allocation throws they are
    // not raised beyond the cells that exist.
    if (columns != 0 && rows > static_cast<std::size_t>(-1) / sizeof(KElement) / columns)
        throw std::bad_alloc();
    cells_.assign(rows * columns, KElement(0.0f, 0.0f));
    rows_ = rows;
    columns_ = columns;
}

void MeasurementMatrix::Free() {
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<KElement>().swap(cells_);
    rows_ = columns_ = 0;
}

void PcaSettings::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Settings");
    node.WriteAttribute("Quantities", quantities);
    node.WriteAttribute("DiscriminantAnalysis", discriminant);
    node.WriteAttribute("UseVariance", useVariance);
    node.WriteAttribute("UseCovariance", useCovariance);
    node.WriteAttribute("StdComponents", stdComponents);
    {
        XmlWriteNode g(writer, "Genes");
        g.WriteAttribute("Mean", entryMean);
        g.WriteAttribute("StandardDev", entryStdDev);
    }
    {
        XmlWriteNode c(writer, "Characters");
        c.WriteAttribute("Mean", charMean);
        c.WriteAttribute("StandardDev", charStdDev);
    }
    XmlWriteNode g(writer, "Group");
    g.WriteAttribute("Mean", charMean);
    g.WriteAttribute("StandardDev", charStdDev);
}

void PcaSettings::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "Settings");
    node.ReadAttribute("Quantities", quantities);
    node.ReadAttribute("DiscriminantAnalysis", discriminant);
    node.ReadAttribute("UseVariance", useVariance);
    // This attribute may be missing from a stored form; useCovariance then keeps the value it had
    // before the read.
    if (reader.HasAttribute("UseCovariance")) node.ReadAttribute("UseCovariance", useCovariance);
    node.ReadAttribute("StdComponents", stdComponents);
    {
        XmlReadNode g(reader, "Genes");
        g.ReadAttribute("Mean", entryMean);
        g.ReadAttribute("StandardDev", entryStdDev);
    }
    XmlReadNode c(reader, "Characters");
    c.ReadAttribute("Mean", charMean);
    c.ReadAttribute("StandardDev", charStdDev);
}

Pca::Pca(bool rows, SubsetLayer* owner) : KResultPart(rows, owner) {}

std::unique_ptr<KResultPart> Pca::Create(bool rows, SubsetLayer* owner) {
    return std::make_unique<Pca>(rows, owner);
}

Pca* Pca::Find(SubsetLayer& pairing, bool rows) {
    // The cast fails both for no part and for a part of another class under the same type id.
    // FindResult below tells the two apart, so a foreign part gives null and is not replaced. The
    // static_cast is sound because Create makes nothing but a Pca.
    if (auto* part = dynamic_cast<Pca*>(pairing.GetResult(kTypeId, rows))) return part;
    // Without the view kind's factory (a program without the workbench) the part is made here.
    if (pairing.FindResult(kTypeId, rows)) return nullptr;
    return static_cast<Pca*>(pairing.InsertResult(Create(rows, &pairing)));
}

// Separates two kinds of failure: an empty subset or layer, or a layer without a variable, throws,
// while a subset that has no pairing with the layer gives null. Callers must test for null.
Pca* Pca::Find(const KSubsetAccess& subset, const KLayerAccess& layer, bool rows) {
    if (subset.IsEmpty() || layer.IsEmpty()) script::ThrowUndefinedReference();
    const script::VariableRecord* variable = layer.GetData().GetVariable();
    if (!variable) script::ThrowUndefinedReference();
    SubsetLayer* pairing = FindSubsetLayer(subset.GetSubset(), variable);
    return pairing ? Find(*pairing, rows) : nullptr;
}

bool Pca::IsValid() const {
    auto lock = ReadLock();
    return valid_;
}

// Clears the lists and working_, but K, N, C, the two matrices, the index lists and the settings
// keep their old content. Code that reads them must therefore test valid_ first. The raised
// generation_ marks that an earlier result is gone.
void Pca::Reset() {
    auto lock = ReadLock();
    ++generation_;
    valid_ = false;
    components.clear();
    entryDeviations.clear();
    entryMeans.clear();
    charMeans.clear();
    charDeviations.clear();
    discrPValues.clear();
    wilksLambdas.clear();
    working_.Free();
}

// Serves copying and moving with one body: a const Pca& copies the members, a Pca&& moves them.
// Forwarding o repeatedly is correct because each line takes a different member out of it. The
// caller holds the lock; settings and groups are left to the caller too.
template <class Result> void Pca::TakeResult(Result&& o) {
    ++generation_;
    EigenvalueSum = o.EigenvalueSum;
    N = o.N;
    C = o.C;
    K = o.K;
    entryScores = std::forward<Result>(o).entryScores;
    charLoadings = std::forward<Result>(o).charLoadings;
    components = std::forward<Result>(o).components;
    entryIndices = std::forward<Result>(o).entryIndices;
    charIndices = std::forward<Result>(o).charIndices;
    entryDeviations = std::forward<Result>(o).entryDeviations;
    entryMeans = std::forward<Result>(o).entryMeans;
    charMeans = std::forward<Result>(o).charMeans;
    charDeviations = std::forward<Result>(o).charDeviations;
    discrPValues = std::forward<Result>(o).discrPValues;
    wilksLambdas = std::forward<Result>(o).wilksLambdas;
    valid_ = true;
}

void Pca::CopyResult(const Pca& o) {
    TakeResult(o);
    settings = o.settings;
    groupVariable_ = o.groupVariable_;
    // The raw groups pointer is not carried over. A copy finds its groups through groupVariable_,
    // and without a variable its GetGroups returns null.
    groups_ = nullptr;
    groupName_ = o.groupName_;
}

bool Pca::CopyFrom(const KResultPart& other) {
    const auto* o = dynamic_cast<const Pca*>(&other);
    if (!o) return false;
    // Both mutexes are taken in one step, so two threads copying between the same two parts in
    // opposite directions cannot deadlock.
    std::scoped_lock lock(mutex_, o->mutex_);
    CopyResult(*o);
    return true;
}

std::unique_ptr<KResultPart> Pca::Clone() const {
    auto copy = std::make_unique<Pca>(Rows(), Owner());
    // Only the source needs the lock, since no other thread knows the new part yet.
    auto lock = ReadLock();
    copy->CopyResult(*this);
    return copy;
}

void Pca::Publish(Pca&& o) {
    auto lock = ReadLock();
    // This is the one setting taken from o; the others, and the groups, stay as this part has
    // them. o itself is not locked, so the caller must be its only user, and its lists are moved
    // out.
    settings.entriesOutnumber = o.settings.entriesOutnumber;
    TakeResult(std::move(o));
}

void Pca::SetGroups(Groups* groups, script::VariableRecord* variable) {
    auto lock = ReadLock();
    groups_ = groups;
    groupVariable_ = variable;
    // The name is copied at this moment, and GetGroups and PushArguments use the copy, so renaming
    // the variable later does not reach them until SetGroups runs again.
    groupName_ = variable ? variable->name : std::string();
}

Groups* Pca::GetGroups() const {
    if (groupVariable_) {
        // A variable takes precedence over groups_. The search may only match at position 0, which
        // makes it a prefix test: "__a" gives null, "a__" goes on to the variable's current value.
        // That value is cast unchecked, so the variable has to hold a Groups.
        if (groupName_.rfind("__", 0) == 0) return nullptr;
        return static_cast<Groups*>(groupVariable_->Value());
    }
    return groups_;
}

// Turns each switch into a function name ending in its state, so quantities set to true pushes
// "pcaQuantFunc_1". Without discriminant the five common names are the whole list; with it come
// the group variable, if it has a name, and two more flags. The order of the pushes is the order
// of the arguments.
void Pca::PushArguments(script::ProgramBuilder& builder) const {
    const auto flag = [&](const char* name, bool on) {
        builder.PushFunction(std::string(name) + (on ? "1" : "0"));
    };
    flag("pcaQuantFunc_", settings.quantities);
    flag("pcaMeanRowFunc_", settings.entryMean);
    flag("pcaStddevRowFunc_", settings.entryStdDev);
    flag("pcaMeanColFunc_", settings.charMean);
    flag("pcaStddevColFunc_", settings.charStdDev);
    if (!settings.discriminant) return;
    if (!groupName_.empty()) builder.PushVariable(groupName_);
    flag("pcaDiscrUsevariance_", settings.useVariance);
    flag("pcaDiscrUsecovariance_", settings.useCovariance);
}

// Needs valid_ set and both matrices filled. The ranges are gathered in local vectors and copied
// at the end, so a stop reported by KeepGoing leaves the components with their former ranges, not
// a mixture.
void Pca::ComputeRanges() {
    if (!valid_) return;
    const std::size_t columns = std::min<std::size_t>(K, components.size());
    if (!progress_.KeepGoing()) return;
    const std::vector<ColumnRange> entries = ColumnRanges(entryScores, columns);
    if (!progress_.KeepGoing()) return;
    const std::vector<ColumnRange> chars = ColumnRanges(charLoadings, columns);
    for (std::size_t k = 0; k < columns; ++k) {
        PcaComponent& p = components[k];
        p.EntryMin = entries[k].lo;
        p.EntryMax = entries[k].hi;
        p.EntryErrMin = entries[k].errLo;
        p.EntryErrMax = entries[k].errHi;
        p.CharMin = chars[k].lo;
        p.CharMax = chars[k].hi;
        p.CharErrMin = chars[k].errLo;
        p.CharErrMax = chars[k].errHi;
    }
}

// Scores one profile on the components: the C characters are picked through charIndices, scaled,
// and summed against the loadings. The size of out sets how many components are computed; elements
// from K onward are left untouched, while an invalid part sets the whole of out to zero.
void Pca::ProjectProfile(const RefTable& profile, std::vector<KElement>& out) const {
    auto lock = ReadLock();
    if (!valid_) {
        std::fill(out.begin(), out.end(), KElement(0.0f, 0.0f));
        return;
    }
    std::vector<KElement> x(C);
    for (std::size_t c = 0; c < C; ++c)
        x[c] = profile.At(charIndices[c]);
    KElement m(0.0f, 0.0f), s(1.0f, 0.0f);
    if (settings.entryMean || settings.entryStdDev) {
        // m is the mean and s the root mean square of the present values, both from the raw
        // values, so s is not measured about m. For 1 and 7, m is 8 / 2 = 4 and s is the root of
        // 50 / 2, which is 5.
        KElement sum(0.0f, 0.0f), squares(0.0f, 0.0f);
        int n = 0;
        for (const KElement& v : x) {
            if (!v.IsPresent()) continue;
            sum = sum.Add(v);
            squares = squares.Add(v.Multiply(v));
            ++n;
        }
        // The minimum of 1 avoids dividing by zero when no value is present. The sums are then
        // zero and the loop below skips every character, so the scores come out as zero.
        const KElement count(static_cast<float>(std::max(n, 1)), 0.0f);
        if (settings.entryMean) m = sum.Divide(count);
        if (settings.entryStdDev) s = n ? squares.Divide(count).Power(0.5f) : KElement::Absent();
    }
    for (std::size_t k = 0; k < K && k < out.size(); ++k) {
        KElement acc(0.0f, 0.0f);
        for (std::size_t c = 0; c < C; ++c) {
            if (!x[c].IsPresent()) continue;
            // The profile's own scaling comes first, then that of the character. With m 4, s 5, a
            // character mean of 0.1 and a deviation of 0.5, a value of 7 gives 0.6 and then 1.0,
            // and a loading of 0.8 adds 0.8. An absent character adds nothing.
            const KElement t = x[c].Subtract(m).Divide(s).Subtract(charMeans[c]).Divide(charDeviations[c]);
            acc = acc.Add(t.Multiply(charLoadings[c][k]));
        }
        out[k] = acc;
    }
}

// An invalid part writes only its Present flag. The order of the elements is the order in which
// ReadElement reads them, so both must change together. discrPValues and wilksLambdas are not
// stored; a loaded part has them empty.
void Pca::WriteXml(XmlWriter& writer) const {
    auto lock = ReadLock();
    XmlWriteNode node(writer, "PCA");
    node.WriteAttribute("Present", valid_);
    if (!valid_) return;
    node.WriteAttribute("Row", Rows());
    node.WriteAttribute("Time", Time());
    node.WriteAttribute("LastProg", LastProgram());
    settings.WriteXml(writer);
    WriteIndices(writer, "RowSubset", entryIndices);
    WriteIndices(writer, "ColumnSubset", charIndices);
    {
        XmlWriteNode c(writer, "Components");
        c.WriteAttribute("Count", K);
        c.WriteAttribute("EigenvalueSum", EigenvalueSum);
        for (const PcaComponent& p : components) {
            XmlWriteNode e(writer, "Component");
            e.WriteAttribute("EigenValue", p.EigenValue);
            e.WriteAttribute("EntryMin", p.EntryMin);
            e.WriteAttribute("EntryMax", p.EntryMax);
            e.WriteAttribute("CharMin", p.CharMin);
            e.WriteAttribute("CharMax", p.CharMax);
            e.WriteAttribute("Relative", p.Relative);
            e.WriteAttribute("Cumulative", p.Cumulative);
            e.WriteAttribute("EntryErrMin", p.EntryErrMin);
            e.WriteAttribute("EntryErrMax", p.EntryErrMax);
            e.WriteAttribute("CharErrMin", p.CharErrMin);
            e.WriteAttribute("CharErrMax", p.CharErrMax);
        }
    }
    {
        XmlWriteNode e(writer, "Entries");
        e.WriteAttribute("Count", N);
        WriteMatrix(writer, entryScores);
        WriteList(writer, "Mean", entryMeans);
        WriteList(writer, "StdDev", entryDeviations);
    }
    XmlWriteNode c(writer, "Characters");
    c.WriteAttribute("Count", C);
    WriteMatrix(writer, charLoadings);
    WriteList(writer, "Mean", charMeans);
    WriteList(writer, "StdDev", charDeviations);
}

// Returns true for a stored part that was not present, with valid_ still false. A false return may
// leave members half filled, which ReadXml clears up. Indices are read before the matrices because
// their lengths fix the counts expected later.
bool Pca::ReadElement(XmlReader& reader) {
    XmlReadNode node(reader, "PCA");
    bool present = false;
    node.ReadAttribute("Present", present);
    if (!reader.Ok() || !present) return reader.Ok();
    bool row = true;
    int time = 0, lastProgram = -1;
    node.ReadAttribute("Row", row);
    node.ReadAttribute("Time", time);
    node.ReadAttribute("LastProg", lastProgram);
    settings.ReadXml(reader);
    if (!reader.Ok()) return false;
    const SubsetLayer* owner = Owner();
    const LayerData* layer = owner ? owner->Layer() : nullptr;
    if (!layer) {
        reader.Error("The result has no layer.");
        return false;
    }
    // For a row result on a layer of 2000 rows and 12 columns, entries are checked against 2000
    // and characters against 12; for a column result the two change places.
    const std::uint32_t entryAxis = Rows() ? layer->Rows() : layer->Columns();
    const std::uint32_t charAxis = Rows() ? layer->Columns() : layer->Rows();
    if (!ReadIndices(reader, "RowSubset", entryIndices, entryAxis) ||
        !ReadIndices(reader, "ColumnSubset", charIndices, charAxis))
        return false;
    bool needRanges = false;
    {
        XmlReadNode c(reader, "Components");
        unsigned count = 0;
        c.ReadAttribute("Count", count);
        c.ReadAttribute("EigenvalueSum", EigenvalueSum);
        if (!reader.Ok()) return false;
        // There cannot be more components than the shorter side of the matrix: 500 entries and 12
        // characters allow at most 12. The test stands before the assign below, so a wild count
        // allocates nothing.
        const std::size_t limit = std::min(entryIndices.size(), charIndices.size());
        if (count > kMaxComponents || count > limit || !std::isfinite(EigenvalueSum)) {
            reader.Error("The stored component count does not fit the result.");
            return false;
        }
        K = count;
        components.assign(K, PcaComponent{});
        std::size_t read = 0;
        // The bound on read keeps surplus stored components from running past the vector; too few
        // are reported after the loop.
        for (XmlNodeIterator it(reader); it.More() && read < K; it.Next(), ++read) {
            XmlReadNode e(reader, "Component");
            PcaComponent& p = components[read];
            e.ReadAttribute("EigenValue", p.EigenValue);
            e.ReadAttribute("EntryMin", p.EntryMin);
            e.ReadAttribute("EntryMax", p.EntryMax);
            e.ReadAttribute("CharMin", p.CharMin);
            e.ReadAttribute("CharMax", p.CharMax);
            e.ReadAttribute("Relative", p.Relative);
            e.ReadAttribute("Cumulative", p.Cumulative);
            // One attribute stands for the four error ranges, which WriteXml writes together. If
            // it is missing for a single component, the ranges are recomputed for the whole
            // result, but only later, as the matrices have not been read yet.
            if (reader.HasAttribute("EntryErrMin")) {
                e.ReadAttribute("EntryErrMin", p.EntryErrMin);
                e.ReadAttribute("EntryErrMax", p.EntryErrMax);
                e.ReadAttribute("CharErrMin", p.CharErrMin);
                e.ReadAttribute("CharErrMax", p.CharErrMax);
            } else {
                needRanges = true;
            }
        }
        if (reader.Ok() && read < K) reader.Error("Fewer components are stored than counted.");
        if (!reader.Ok()) return false;
    }
    {
        XmlReadNode e(reader, "Entries");
        unsigned count = 0;
        e.ReadAttribute("Count", count);
        if (!reader.Ok()) return false;
        // Row i of the scores belongs to entryIndices[i], so the two lengths must agree.
        if (count != entryIndices.size()) {
            reader.Error("The stored entry count does not match the entries.");
            return false;
        }
        N = count;
        if (!ReadMatrix(reader, entryScores, N, K) || !ReadList(reader, "Mean", entryMeans, N) ||
            !ReadList(reader, "StdDev", entryDeviations, N))
            return false;
    }
    {
        XmlReadNode c(reader, "Characters");
        unsigned count = 0;
        c.ReadAttribute("Count", count);
        if (!reader.Ok()) return false;
        if (count != charIndices.size()) {
            reader.Error("The stored character count does not match the characters.");
            return false;
        }
        C = count;
        if (!ReadMatrix(reader, charLoadings, C, K) || !ReadList(reader, "Mean", charMeans, C) ||
            !ReadList(reader, "StdDev", charDeviations, C))
            return false;
    }
    if (!reader.Ok()) return false;
    SetTime(time);
    SetLastProgram(lastProgram);
    // Must precede ComputeRanges, which returns at once while valid_ is false.
    valid_ = true;
    if (needRanges) ComputeRanges();
    return true;
}

void Pca::ReadXml(XmlReader& reader) {
    auto lock = ReadLock();
    Reset();
    if (ReadElement(reader) && reader.Ok() && reader.StreamOk()) {
        MarkCalculated();
        return;
    }
    // Drops whatever ReadElement had stored before it failed. Without an owner the message gets
    // empty layer and subset names.
    Reset();
    const SubsetLayer* owner = Owner();
    reader.Recover(ArgString(LoadResString(kLoadErrorText))
                       .Arg(TypeName())
                       .Arg(owner ? owner->LayerName() : std::string())
                       .Arg(owner ? owner->SubsetName() : std::string())
                       .Text());
}

// Reads a fixed sequence: presence, seven flags, 40 skipped integers, the components, then the
// entry and character blocks. Reset comes first and valid_ is set last, so an early false return
// leaves the part invalid. A block marked as not present counts as calculated and returns true.
bool Pca::ReadComparisonBlock(TSXbinfile& file) {
    auto lock = ReadLock();
    Reset();
    const SubsetLayer* owner = Owner();
    const LayerData* layer = owner ? owner->Layer() : nullptr;
    const auto readInt = [&](std::int32_t& v) { return file.ReadInt(v) == 1; };
    const auto skip = [&](int n) {
        std::int32_t v = 0;
        for (int i = 0; i < n; ++i)
            if (!readInt(v)) return false;
        return true;
    };
    const auto scaled = [&](double& v) { return file.ReadScaledValue(v) == 1 && std::isfinite(v); };
    std::int32_t present = 0;
    if (!readInt(present)) return false;
    if (present == 0) {
        MarkCalculated();
        return true;
    }
    if (!layer) return false;
    std::int32_t flags[7] = {};
    for (std::int32_t& f : flags)
        if (!readInt(f)) return false;
    settings.quantities = flags[0] != 0;
    settings.entryMean = flags[1] != 0;
    settings.entryStdDev = flags[2] != 0;
    settings.charMean = flags[3] != 0;
    settings.charStdDev = flags[4] != 0;
    settings.discriminant = flags[5] != 0;
    settings.useVariance = flags[6] != 0;
    if (!skip(40)) return false;
    std::int32_t k = 0;
    // The sign is tested before the cast. The size test that follows uses 8 bytes for a scaled
    // value and 4 for an integer: 5 * 8 + 20 * 4 = 120 per component, plus 8 for EigenvalueSum, so
    // three components need 368 bytes. It stands before the allocation.
    if (!readInt(k) || k < 0 || static_cast<std::uint32_t>(k) > kMaxComponents) return false;
    // Each component holds five scaled values and 20 integers.
    if (file.BytesLeft() < static_cast<std::int64_t>(k) * 120 + 8) return false;
    if (!scaled(EigenvalueSum)) return false;
    K = static_cast<std::uint32_t>(k);
    components.assign(K, PcaComponent{});
    double running = 0.0;
    // A zero sum is replaced by 1 to avoid dividing by zero. With a sum of 12 and eigenvalues 6
    // and 3, Relative becomes 50 and 25, Cumulative 50 and 75.
    const double sum = EigenvalueSum != 0.0 ? EigenvalueSum : 1.0;
    for (PcaComponent& p : components) {
        if (!scaled(p.EigenValue) || !scaled(p.EntryMin) || !scaled(p.EntryMax) || !scaled(p.CharMin) ||
            !scaled(p.CharMax) || !skip(20))
            return false;
        running += p.EigenValue;
        p.Relative = p.EigenValue / sum * 100.0;
        p.Cumulative = running / sum * 100.0;
        // The block carries no errors and the cells are built with error zero, so the error ranges
        // equal the plain ones.
        p.EntryErrMin = p.EntryMin;
        p.EntryErrMax = p.EntryMax;
        p.CharErrMin = p.CharMin;
        p.CharErrMax = p.CharMax;
    }
    const std::uint32_t entryAxis = Rows() ? layer->Rows() : layer->Columns();
    const std::uint32_t charAxis = Rows() ? layer->Columns() : layer->Rows();
    // Reads one side of the result and needs K set beforehand, as it gives the row width. With K 3
    // and 20 skipped integers a row takes 5 * 8 + 80 = 120 bytes; that many times n must remain in
    // the file before the matrix and lists are sized.
    const auto readBlock = [&](std::uint32_t axis, std::uint32_t& count, MeasurementMatrix& m,
                               std::vector<KElement>& means, std::vector<KElement>& devs,
                               std::vector<std::uint32_t>& indices, int skipped) {
        std::int32_t n = 0;
        if (!readInt(n) || n < 0 || static_cast<std::uint32_t>(n) > axis) return false;
        // Every row holds 2 + K scaled values and the skipped integers: they must be in the file.
        if (file.BytesLeft() < static_cast<std::int64_t>(n) * ((2 + K) * 8 + skipped * 4)) return false;
        count = static_cast<std::uint32_t>(n);
        m.Resize(count, K);
        means.assign(count, KElement(0.0f, 0.0f));
        devs.assign(count, KElement(1.0f, 0.0f));
        indices.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            double mean = 0.0, dev = 0.0;
            if (!scaled(mean) || !scaled(dev)) return false;
            means[i] = KElement(static_cast<float>(mean), 0.0f);
            devs[i] = KElement(static_cast<float>(dev), 0.0f);
            for (std::uint32_t c = 0; c < K; ++c) {
                double v = 0.0;
                if (!scaled(v)) return false;
                m[i][c] = KElement(static_cast<float>(v), 0.0f);
            }
            if (!skip(skipped)) return false;
            // The block stores no indices: its rows stand for positions 0 to n - 1 of the axis,
            // which lie inside it because n was checked against axis.
            indices[i] = i;
        }
        return true;
    };
    // Entries come before characters in the file, with 20 and 19 trailing integers per row. The
    // bound on K is tested last because N and C are known only after both blocks; it is the same
    // limit ReadElement applies.
    if (!readBlock(entryAxis, N, entryScores, entryMeans, entryDeviations, entryIndices, 20) ||
        !readBlock(charAxis, C, charLoadings, charMeans, charDeviations, charIndices, 19) ||
        K > std::min(N, C)) {
        Reset();
        return false;
    }
    valid_ = true;
    MarkCalculated();
    return true;
}
