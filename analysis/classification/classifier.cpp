// The classifier base, its kind registry and classifier files.
//
// The dimensional reduction is principal components of the training matrix after both the entry means and
// the feature means are taken off (the grand mean is not added back, as stored classifiers expect). The
// eigenvectors come from the smaller of the two cross products XᵀX and XXᵀ, so the decomposition stays of
// size min(entries, features). Missing values enter the training matrix as 0 and are skipped when a new
// entry is projected.
#include "analysis/classification/classifier.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <ostream>
#include <sstream>

#include "analysis/statistics/symmetric_eigen.h"
#include "foundation/base64.h"
#include "foundation/byte_sink.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/kquery.h"
#include "script/core/error.h"
#include "script/core/ref_table.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::Group;
using session::GroupPtr;
using session::Groups;
using session::KTableInfo;
using session::LayerData;
using session::Subset;
using session::TableField;

void Classifier::Train(const Groups& source, const LayerData& layer, const Subset& subset,
                       const KTableInfo& features, const ProgressLink& progress) {
    // The kinds read the layer at the subset's indices without further checks.
    for (std::uint32_t r : subset.Rows().Entries())
        if (r >= layer.Rows()) throw row_range_error(static_cast<int>(layer.Rows()));
    for (std::uint32_t c : subset.Columns().Entries())
        if (c >= layer.Columns()) throw col_range_error(static_cast<int>(layer.Columns()));
    groups.clear();
    for (const GroupPtr& g : source.groups)
        groups.push_back(g);
    const std::vector<std::uint32_t>& list = row ? subset.Columns().Entries() : subset.Rows().Entries();
    keyMap.assign(list.begin(), list.end());
    keys.clear();
    const TableField& keyField = features.GetKeyField();
    for (std::uint32_t f : list)
        keys.push_back(f < keyField.values.size() ? keyField.values[f] : std::string());
    groupRisk.assign(groups.size(), 0.0f);
    ComputeDimensionalReduction(layer, subset);
    TrainModel(source, layer, subset, progress);
    ready = true;
}

const std::vector<std::uint32_t>& Classifier::EntriesOf(const Subset& subset) const {
    return row ? subset.Rows().Entries() : subset.Columns().Entries();
}

const std::vector<std::uint32_t>& Classifier::FeaturesOf(const Subset& subset) const {
    return row ? subset.Columns().Entries() : subset.Rows().Entries();
}

const KElement& Classifier::ValueAt(const LayerData& layer, std::uint32_t entry,
                                    std::uint32_t feature) const {
    return row ? layer.At(entry, feature) : layer.At(feature, entry);
}

void Classifier::FillTrainingData(const LayerData& layer, const Subset& subset) {
    const std::vector<std::uint32_t>& E = EntriesOf(subset);
    const std::vector<std::uint32_t>& F = FeaturesOf(subset);
    trainingData.Resize(E.size(), F.size());
    if (!row) {
        // Entries are columns: a tile of layer rows at a time, read along the rows, so that both the rows
        // read and the runs of the entries written stay in the cache.
        constexpr std::size_t kTile = 64;
        for (std::size_t f0 = 0; f0 < F.size(); f0 += kTile) {
            const std::size_t f1 = std::min(F.size(), f0 + kTile);
            for (std::size_t e = 0; e < E.size(); ++e) {
                float* out = trainingData[e];
                for (std::size_t f = f0; f < f1; ++f) {
                    const KElement& v = layer.At(F[f], E[e]);
                    out[f] = v.IsPresent() ? v.value : 0.0f;
                }
            }
        }
        return;
    }
    for (std::size_t e = 0; e < E.size(); ++e) {
        float* out = trainingData[e];
        for (std::size_t f = 0; f < F.size(); ++f) {
            const KElement& v = ValueAt(layer, E[e], F[f]);
            out[f] = v.IsPresent() ? v.value : 0.0f;
        }
    }
}

const Group& Classifier::GetGroup(std::size_t i) const {
    return *groups[std::min(i, groups.size() - 1)];
}

std::size_t Classifier::FindGroup(const std::string& name) const {
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i]->name == name) return i;
    throw KNameNotFound(name);
}

void Classifier::ComputeDimensionalReduction(const LayerData& layer, const Subset& subset) {
    if (dimensions <= 0) return;
    const std::vector<std::uint32_t>& E = EntriesOf(subset);
    const std::vector<std::uint32_t>& F = FeaturesOf(subset);
    const std::size_t m = E.size(), n = F.size();
    dimensions =
        static_cast<std::int32_t>(std::min<std::size_t>({static_cast<std::size_t>(dimensions), m, n}));
    entryMeans.assign(m, 0.0f);
    featureMeans.assign(n, 0.0f);
    if (dimensions <= 0) {
        trainingData.Resize(m, 0);
        components.Resize(n, 0);
        return;
    }
    Matrix2D<float> X(m, n);
    std::vector<std::size_t> entryCount(m, 0), featureCount(n, 0);
    std::vector<double> entrySum(m, 0.0), featureSum(n, 0.0);
    for (std::size_t e = 0; e < m; ++e)
        for (std::size_t f = 0; f < n; ++f) {
            const KElement& v = ValueAt(layer, E[e], F[f]);
            const float x = v.IsPresent() ? v.value : 0.0f;
            X[e][f] = x;
            if (v.IsPresent()) {
                ++entryCount[e];
                ++featureCount[f];
            }
            entrySum[e] += x;
            featureSum[f] += x;
        }
    // A count of 0 leaves the sum, which is 0.
    for (std::size_t e = 0; e < m; ++e)
        entryMeans[e] = static_cast<float>(entryCount[e] ? entrySum[e] / double(entryCount[e]) : entrySum[e]);
    for (std::size_t f = 0; f < n; ++f)
        featureMeans[f] =
            static_cast<float>(featureCount[f] ? featureSum[f] / double(featureCount[f]) : featureSum[f]);
    for (std::size_t e = 0; e < m; ++e)
        for (std::size_t f = 0; f < n; ++f)
            X[e][f] -= entryMeans[e] + featureMeans[f];

    const std::size_t d = static_cast<std::size_t>(dimensions);
    const bool features = n < m;
    const std::size_t size = features ? n : m;
    // The cross product of the smaller dimension, lower triangle mirrored.
    std::vector<double> S(size * size, 0.0);
    for (std::size_t i = 0; i < size; ++i)
        for (std::size_t j = 0; j <= i; ++j) {
            double sum = 0.0;
            if (features)
                for (std::size_t e = 0; e < m; ++e)
                    sum += double(X[e][i]) * X[e][j];
            else
                for (std::size_t f = 0; f < n; ++f)
                    sum += double(X[i][f]) * X[j][f];
            S[i * size + j] = S[j * size + i] = sum;
        }
    std::vector<double> values(size), vectors(size * size);
    if (!statistics::SymmetricEigen<double>(S, size, values, vectors))
        throw KError("The dimensional reduction did not converge.");
    // Largest first; the first of equal eigenvalues in the solver's order stays first.
    std::vector<std::size_t> order(size);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });

    trainingData.Resize(m, d);
    components.Resize(n, d);
    if (features) {
        for (std::size_t f = 0; f < n; ++f)
            for (std::size_t k = 0; k < d; ++k)
                components[f][k] = static_cast<float>(vectors[f * size + order[k]]);
    } else {
        for (std::size_t e = 0; e < m; ++e)
            for (std::size_t k = 0; k < d; ++k)
                trainingData[e][k] = static_cast<float>(vectors[e * size + order[k]]);
        for (std::size_t k = 0; k < d; ++k) {
            double length = 0.0;
            std::vector<double> column(n, 0.0);
            for (std::size_t f = 0; f < n; ++f) {
                double sum = 0.0;
                for (std::size_t e = 0; e < m; ++e)
                    sum += double(trainingData[e][k]) * X[e][f];
                column[f] = sum;
                length += sum * sum;
            }
            length = std::sqrt(length);
            for (std::size_t f = 0; f < n; ++f)
                components[f][k] = static_cast<float>(length > 0.0 ? column[f] / length : column[f]);
        }
    }
    for (std::size_t e = 0; e < m; ++e)
        for (std::size_t k = 0; k < d; ++k) {
            double sum = 0.0;
            for (std::size_t f = 0; f < n; ++f)
                sum += double(X[e][f]) * components[f][k];
            trainingData[e][k] = static_cast<float>(sum);
        }
}

void Classifier::ReduceDimensions(const RefTable& values, RefTable& reduced) const {
    if (dimensions < 1) return;
    const std::size_t n = std::min({components.Rows(), keyMap.size(), featureMeans.size()});
    const std::size_t d = components.Columns();
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t j = 0; j < n; ++j) {
        if (keyMap[j] < 0) continue;
        const KElement v = values.At(keyMap[j]);
        if (!v.IsPresent()) continue;
        sum += v.value;
        ++count;
    }
    const double mu = count ? sum / double(count) : 0.0;
    std::vector<double> out(d, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        if (keyMap[j] < 0) continue;
        const KElement v = values.At(keyMap[j]);
        if (!v.IsPresent()) continue;
        const double centred = double(v.value) - featureMeans[j] - mu;
        const float* c = components[j];
        for (std::size_t k = 0; k < d; ++k)
            out[k] += centred * c[k];
    }
    reduced.Clear();
    reduced.Resize(d);
    for (std::size_t k = 0; k < d; ++k)
        reduced.Element(k) = KElement(static_cast<float>(out[k]), 0.0f);
}

void Classifier::MatchKeys(std::vector<int>& missingKeys, std::vector<int>& keyMapCopy,
                           const KTableInfo& features) {
    keyMap.clear();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const int found = features.FindKey(keys[k]);
        if (found < 0) missingKeys.push_back(static_cast<int>(k));
        keyMap.push_back(found < 0 ? -1 : found);
    }
    keyMapCopy.assign(keyMap.begin(), keyMap.end());
}

void Classifier::ScoreAll(const RefTable& values, std::vector<float>& scores) const {
    scores.resize(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
        scores[i] = Score(values, i);
}

int Classifier::BestGroup(const RefTable& values, float threshold) const {
    int result = -1;
    // A group scoring no more than the kind's lowest score is none, whatever the threshold; a machine's
    // negative scores are scores like any other.
    float best = GetMinScore();
    std::vector<float> scores;
    ScoreAll(values, scores);
    for (std::size_t i = 0; i < groups.size() && i < scores.size(); ++i) {
        const float s = scores[i];
        if (s > threshold && s > best) {
            result = static_cast<int>(i);
            best = s;
        }
    }
    return result;
}

void Classifier::Classify(RefTable& result, const LayerData& layer, const Subset& subset, float threshold,
                          const ProgressLink& progress) {
    if (!progress.KeepGoing()) return;
    const std::vector<std::uint32_t>& list = row ? subset.Rows().Entries() : subset.Columns().Entries();
    RefTable values;
    for (std::uint32_t e : list) {
        if (row)
            layer.GetRow(values, e);
        else
            layer.GetColumn(values, e);
        result.Element(e) = KElement(static_cast<float>(BestGroup(values, threshold) + 1), 0.0f);
        if (!progress.KeepGoing()) return;
    }
}

void Classifier::ScoreEntries(RefTable& result, const LayerData& layer, const Subset& subset,
                              std::size_t group) const {
    RefTable values;
    for (std::uint32_t e : EntriesOf(subset)) {
        if (row)
            layer.GetRow(values, e);
        else
            layer.GetColumn(values, e);
        result.Element(e) = KElement(Score(values, group), 0.0f);
    }
}

void Classifier::Write(XmlWriter& writer) const {
    {
        XmlWriteNode k(writer, "Keys");
        k.WriteStrings(keys);
    }
    {
        XmlWriteNode d(writer, "DimensionalReduction");
        d.WriteAttribute("Present", dimensions > 0);
        if (dimensions > 0) {
            d.WriteAttribute("Dim", dimensions);
            {
                XmlWriteNode c(writer, "Components");
                components.Write(writer);
            }
            XmlWriteNode m(writer, "Mean");
            m.WriteVector(featureMeans);
        }
    }
    XmlWriteNode list(writer, "Groups");
    for (const GroupPtr& g : groups) {
        XmlWriteNode item(writer, "Group");
        item.WriteAttribute("Name", g->name);
        item.WriteAttribute("Colour", static_cast<long>(static_cast<std::int32_t>(g->colour)));
        item.WriteAttribute("Char", static_cast<int>(g->symbol));
        g->query.Write(writer);
    }
}

bool Classifier::Read(XmlReader& reader) {
    ready = false;
    {
        XmlReadNode k(reader, "Keys");
        k.ReadStrings(keys);
    }
    {
        XmlReadNode d(reader, "DimensionalReduction");
        bool present = false;
        d.ReadAttribute("Present", present);
        dimensions = -1;
        if (reader.Ok() && present) {
            d.ReadAttribute("Dim", dimensions);
            {
                XmlReadNode c(reader, "Components");
                components.Read(reader);
            }
            XmlReadNode m(reader, "Mean");
            m.ReadVector(featureMeans);
            if (reader.Ok() && (dimensions < 1 || components.Rows() != keys.size() ||
                                components.Columns() != static_cast<std::size_t>(dimensions) ||
                                featureMeans.size() != keys.size()))
                reader.Error("The dimensional reduction does not match the keys.");
        }
    }
    groups.clear();
    {
        XmlReadNode list(reader, "Groups");
        for (XmlNodeIterator it(reader); it.More(); it.Next()) {
            XmlReadNode item(reader, "Group");
            auto g = std::make_shared<Group>();
            long colour = 0;
            int symbol = 0;
            reader.ReadAttribute("Name", g->name);
            item.ReadAttribute("Colour", colour);
            item.ReadAttribute("Char", symbol);
            if (!reader.Ok()) break;
            g->colour = static_cast<std::uint32_t>(colour);
            g->symbol = static_cast<std::int8_t>(static_cast<std::uint8_t>(symbol & 0xFF));
            // A group's query names the variables of the session it was trained in; no classification
            // uses it, and reading it into other data could only fail. It is passed over.
            while (reader.Ok() && (!reader.PendingName().empty() || reader.NextChild()))
                reader.SkipElement();
            if (!reader.Ok()) break;
            g->index = static_cast<std::int32_t>(groups.size());
            groups.push_back(std::move(g));
        }
    }
    keyMap.assign(keys.size(), -1);
    ready = reader.Ok() && reader.StreamOk();
    return ready;
}

void Classifier::Save(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Classifier");
    node.WriteAttribute("Id", static_cast<int>(GetKindId()));
    node.WriteAttribute("Row", row);
    Write(writer);
}

ClassifierKindRegistry& ClassifierKindRegistry::Instance() {
    static ClassifierKindRegistry registry;
    return registry;
}

void ClassifierKindRegistry::Register(unsigned id, Factory factory) {
    ClassifierKindRegistry& r = Instance();
    std::lock_guard lock(r.mutex_);
    r.factories_.try_emplace(id, std::move(factory));
}

ClassifierKindRegistry::Factory ClassifierKindRegistry::FactoryOf(unsigned id) const {
    std::lock_guard lock(mutex_);
    const auto it = factories_.find(id);
    return it == factories_.end() ? Factory() : it->second;
}

std::unique_ptr<Classifier> LoadClassifier(XmlReader& reader, std::string* error) {
    std::unique_ptr<Classifier> classifier;
    bool bodyRead = false;
    {
        XmlReadNode node(reader, "Classifier");
        int id = -1;
        bool row = true;
        node.ReadAttribute("Id", id);
        node.ReadAttribute("Row", row);
        if (reader.Ok()) {
            if (id < 0) return nullptr;
            const ClassifierKindRegistry::Factory factory =
                ClassifierKindRegistry::Instance().FactoryOf(static_cast<unsigned>(id));
            if (!factory) return nullptr;
            classifier = factory(row);
            if (!classifier) return nullptr;
            // Whatever a kind's reader throws is a reader error of this file, never the caller's crash.
            try {
                bodyRead = classifier->Read(reader);
            } catch (const std::exception& e) {
                reader.Error(e.what());
            } catch (...) {
                reader.Error("Unknown errors.");
            }
        }
    }
    // A damaged body, or a file cut before its end tags, rejects the file: a classifier read only in part
    // would score with what it lacks.
    if (!bodyRead || !reader.Ok()) {
        if (error)
            *error = reader.Ok() ? std::string("The classifier could not be read.") : reader.ErrorText();
        return nullptr;
    }
    return classifier;
}

std::unique_ptr<Classifier> LoadClassifier(const std::filesystem::path& path, std::string* error) {
    // A classifier file is megabytes of payload: it is read a megabyte at a time, not in small pieces.
    std::vector<char> buffer(std::size_t(1) << 20);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    in.open(path, std::ios::binary);
    if (!in) return nullptr;
    XmlReader reader(in);
    std::unique_ptr<Classifier> classifier = LoadClassifier(reader, error);
    if (classifier) {
        classifier->fileName = path.string();
        std::error_code ec;
        classifier->fileTime = std::filesystem::last_write_time(path, ec);
    }
    return classifier;
}

bool SaveClassifier(const Classifier& classifier, const std::filesystem::path& path, std::string* reason) {
    FileByteSink sink(path);
    if (!sink.IsOpen()) {
        if (reason) *reason = sink.LastError();
        return false;
    }
    {
        SinkStreamBuf buffer(sink, false);
        std::ostream os(&buffer);
        XmlWriter writer(os);
        classifier.Save(writer);
        writer.CloseAll();
        os.flush();
        if (!os || buffer.Failed()) {
            if (reason) *reason = sink.LastError();
            return false;
        }
    }
    return sink.Commit(reason);
}
