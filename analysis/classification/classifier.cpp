// The classifier base, its kind registry and classifier files.
#include "analysis/classification/classifier.h"

#include <fstream>
#include <ostream>
#include <sstream>

#include "foundation/base64.h"
#include "foundation/byte_sink.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/kquery.h"
#include "query/query_registry.h"
#include "query/query_session.h"
#include "script/core/ref_table.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/table_info.h"

void Classifier::Train(const Groups& source, const LayerData& layer, const Subset& subset,
                       const KTableInfo& features, const ProgressLink& progress) {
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
    TrainModel(source, layer, subset, progress);
    ready = true;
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

int Classifier::BestGroup(const RefTable& values, float threshold) const {
    int result = -1;
    float best = 0.0f;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const float s = Score(values, i);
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
        const EmptyQuerySession noSession;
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
            if (!reader.PendingName().empty() || reader.NextChild()) {
                std::unique_ptr<quon::Tquery> query = ReadQueryElement(reader, noSession);
                if (!reader.Ok()) break;
                g->query.Reset(std::move(query));
            }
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

std::unique_ptr<Classifier> LoadClassifier(XmlReader& reader) {
    XmlReadNode node(reader, "Classifier");
    int id = -1;
    bool row = true;
    node.ReadAttribute("Id", id);
    node.ReadAttribute("Row", row);
    if (!reader.Ok() || id < 0) return nullptr;
    const ClassifierKindRegistry::Factory factory =
        ClassifierKindRegistry::Instance().FactoryOf(static_cast<unsigned>(id));
    if (!factory) return nullptr;
    std::unique_ptr<Classifier> classifier = factory(row);
    if (!classifier || !classifier->Read(reader)) return nullptr;
    return classifier;
}

std::unique_ptr<Classifier> LoadClassifier(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    XmlReader reader(in);
    std::unique_ptr<Classifier> classifier = LoadClassifier(reader);
    if (classifier) classifier->fileName = path.string();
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
