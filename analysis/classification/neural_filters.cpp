// The input filters and their stored form.
#include "analysis/classification/neural_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/classification/neural_classifier.h"
#include "analysis/classification/neural_xml.h"
#include "foundation/matrix2d.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

// Turns raw observations into slices of network inputs and keeps the statistics that go with them.
// Each kind's SetInput lays values out in the filter's own order, writes -1 where a position has
// no value and passes the slice to the owner through Deliver. AccumulateExample gathers sums,
// counts and maxima per input; ReplaceMissing and ScaleByMaximum draw on these, so they have an
// effect only once examples were accumulated or read, while NormaliseExample needs nothing but the
// values themselves. Write and Read must keep the same element order, and width has to agree with
// the slice, the mask or the name table.
InputFilter::InputFilter(std::string filterName, int slots, bool replaceMissing, bool subtractMean,
                         bool divideByRms)
    : width(slots), name(std::move(filterName)), subtractAvg(subtractMean), divideRms(divideByRms),
      replaceAvg(replaceMissing) {}

InputFilter::~InputFilter() = default;

// The slice is moved away, so the caller's vector is spent after this call. Without an owner the
// && stops before the move and the result is false.
bool InputFilter::Deliver(std::vector<double> slice) {
    return owner && owner->SetFilterInput(std::move(slice), this);
}

void InputFilter::AccumulateExample(const std::vector<unsigned char>& membership, const double* values) {
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    // The width may have grown since the last example, because an open character set adds inputs
    // as new names turn up. The tables are widened with zeros and keep what earlier examples left
    // in them.
    if (sums.size() < w) {
        sums.resize(w, 0.0);
        maxima.resize(w, 0.0);
        examples.resize(w, 0);
        for (auto& row : sumsPerClass)
            row.resize(w, 0.0);
        for (auto& row : examplesPerClass)
            row.resize(w, 0);
    }
    // With three classes four rows are made, so the next example with three membership bytes finds
    // 3 >= 4 false and adds to the same rows.
    if (sumsPerClass.empty() || membership.size() >= sumsPerClass.size()) {
        sumsPerClass.assign(membership.size() + 1, std::vector<double>(w, 0.0));
        examplesPerClass.assign(membership.size() + 1, std::vector<std::int32_t>(w, 0));
    }
    for (std::size_t i = 0; i < w; ++i) {
        const double v = values[i];
        sums[i] += v;
        // Counted per input and not once per filter: an input that joined late is averaged over
        // just the examples that had it.
        examples[i] += 1;
        // An example may belong to several classes and then adds to the row of each of them. One
        // that belongs to none still counts in the overall sums.
        for (std::size_t c = 0; c < membership.size(); ++c)
            if (membership[c]) {
                sumsPerClass[c][i] += v;
                examplesPerClass[c][i] += 1;
            }
        if (v > maxima[i]) maxima[i] = v;
    }
}

// Missing values become the input's overall average if the filter replaces by averages and has
// examples for it, otherwise 0. With sums 6 over 4 examples, a -1 turns into 1.5. The test for a
// zero count also keeps the division defined. This has to come before NormaliseExample, whose
// centring makes ordinary values negative too.
void InputFilter::ReplaceMissing(double* values) const {
    for (int i = 0; i < width; ++i)
        if (values[i] < 0.0) {
            const bool known =
                replaceAvg && static_cast<std::size_t>(i) < examples.size() && examples[i] != 0;
            values[i] = known ? sums[i] / examples[i] : 0.0;
        }
}

// Works like ReplaceMissing but prefers the average within one class. It falls back to the overall
// average when the class has no row or no example for this input, and to 0 when there is none
// either, so a class index past the table does no harm.
void InputFilter::ReplaceMissingForClass(std::size_t cls, double* values) const {
    for (int i = 0; i < width; ++i) {
        if (values[i] >= 0.0) continue;
        double v = 0.0;
        if (replaceAvg) {
            if (cls < examplesPerClass.size() && static_cast<std::size_t>(i) < examplesPerClass[cls].size() &&
                examplesPerClass[cls][i] != 0)
                v = sumsPerClass[cls][i] / examplesPerClass[cls][i];
            else if (static_cast<std::size_t>(i) < examples.size() && examples[i] != 0)
                v = sums[i] / examples[i];
        }
        values[i] = v;
    }
}

void InputFilter::ScaleByMaximum(double* values) const {
    const std::size_t w = std::min(static_cast<std::size_t>(std::max(width, 0)), maxima.size());
    // One common factor for the whole slice keeps the proportions between its inputs. Maxima of 2,
    // 4 and 1 give a factor of 0.25 for all three, where scaling input by input would divide by 2,
    // 4 and 1 separately.
    if (scaleAll) {
        if (w == 0) return;
        const double m = *std::max_element(maxima.begin(), maxima.begin() + static_cast<std::ptrdiff_t>(w));
        // A maximum of 0 means no positive value was seen; the slice stays unscaled instead of
        // being divided by zero.
        if (m == 0.0) return;
        const double f = 1.0 / m;
        for (int i = 0; i < width; ++i)
            values[i] *= f;
        return;
    }
    for (std::size_t i = 0; i < w; ++i)
        if (maxima[i] != 0.0) values[i] /= maxima[i];
}

// The mean goes first and the root mean square is taken of the centred values, so the order of the
// two blocks matters. Values 1 and 5 have mean 3 and become -2 and 2; their root mean square is 2,
// which leaves -1 and 1.
void InputFilter::NormaliseExample(double* values) const {
    if (width <= 0) return;
    if (subtractAvg) {
        double sum = 0.0;
        for (int i = 0; i < width; ++i)
            sum += values[i];
        const double mean = sum / width;
        for (int i = 0; i < width; ++i)
            values[i] -= mean;
    }
    if (divideRms) {
        double squares = 0.0;
        for (int i = 0; i < width; ++i)
            squares += values[i] * values[i];
        const double rms = std::sqrt(squares / width);
        // After centring, a slice of equal values is all zeros as well, and it is left at zero
        // rather than divided by zero.
        if (rms == 0.0) return;
        const double f = 1.0 / rms;
        for (int i = 0; i < width; ++i)
            values[i] *= f;
    }
}

void InputFilter::SetAllMaxima(double x) {
    // Fills just the entries that exist. It doesn't extend the table, so a filter without
    // accumulated or stored maxima is unchanged.
    const std::size_t w = std::min(static_cast<std::size_t>(std::max(width, 0)), maxima.size());
    std::fill(maxima.begin(), maxima.begin() + static_cast<std::ptrdiff_t>(w), x);
}

bool InputFilter::Equals(const InputFilter& other) const {
    if (subtractAvg != other.subtractAvg || divideRms != other.divideRms || replaceAvg != other.replaceAvg ||
        scaleAll != other.scaleAll || name != other.name || width != other.width || maxima != other.maxima)
        return false;
    // The averages count just when the filter uses them. Write leaves them out otherwise, so a
    // filter that was read back can still equal the one that was stored.
    return !replaceAvg || (sums == other.sums && examples == other.examples &&
                           sumsPerClass == other.sumsPerClass && examplesPerClass == other.examplesPerClass);
}

// Called after the whole filter is read, when a derived kind may have recomputed the width. Maxima
// are required in every case, sums and counts just for a filter that replaces by averages. Longer
// tables pass, as the extra entries aren't reached.
std::string InputFilter::CheckStored() const {
    if (width < 0) return "The input filter \"" + name + "\" has a negative width.";
    const std::size_t w = static_cast<std::size_t>(width);
    if (maxima.size() < w || (replaceAvg && (sums.size() < w || examples.size() < w)))
        return "The statistics of the input filter \"" + name + "\" do not cover its " +
               std::to_string(width) + " inputs.";
    return {};
}

void InputFilter::Write(XmlWriter& writer) const {
    XmlWriteNode node(writer, "InputFilter");
    node.WriteAttribute("Name", name);
    node.WriteAttribute("Dim", width);
    node.WriteAttribute("SubtractAvg", subtractAvg);
    node.WriteAttribute("DivideRms", divideRms);
    node.WriteAttribute("ReplaceAvg", replaceAvg);
    node.WriteAttribute("ScaleAll", scaleAll);
    // Sum and its four children are present just for filters that replace by averages; Read takes
    // the same decision from the ReplaceAvg attribute, which therefore has to be written before
    // them.
    if (replaceAvg) {
        XmlWriteNode sum(writer, "Sum");
        {
            XmlWriteNode e(writer, "Examples");
            std::vector<int> counts(examples.begin(), examples.end());
            e.WriteVector(counts);
        }
        {
            XmlWriteNode s(writer, "Sums");
            s.WriteArray(sums.data(), sums.size());
        }
        const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
        {
            XmlWriteNode s(writer, "SumsPerClass");
            // The matrix has exactly width columns whatever the length of the rows: shorter rows
            // leave their remaining cells as the matrix was made, longer ones are cut.
            Matrix2D<float> m(sumsPerClass.size(), w);
            for (std::size_t r = 0; r < sumsPerClass.size(); ++r)
                for (std::size_t c = 0; c < w && c < sumsPerClass[r].size(); ++c)
                    m[r][c] = static_cast<float>(sumsPerClass[r][c]);
            m.Write(writer);
        }
        XmlWriteNode e(writer, "ExamplesPerClass");
        Matrix2D<int> m(examplesPerClass.size(), w);
        for (std::size_t r = 0; r < examplesPerClass.size(); ++r)
            for (std::size_t c = 0; c < w && c < examplesPerClass[r].size(); ++c)
                m[r][c] = examplesPerClass[r][c];
        m.Write(writer);
    }
    XmlWriteNode max(writer, "Max");
    max.WriteArray(maxima.data(), maxima.size());
}

void InputFilter::Read(XmlReader& reader) {
    XmlReadNode node(reader, "InputFilter");
    reader.ReadAttribute("Name", name);
    node.ReadAttribute("Dim", width);
    node.ReadAttribute("SubtractAvg", subtractAvg);
    node.ReadAttribute("DivideRms", divideRms);
    node.ReadAttribute("ReplaceAvg", replaceAvg);
    node.ReadAttribute("ScaleAll", scaleAll);
    // The attributes must have been read properly before width sizes anything and replaceAvg
    // decides which elements to expect.
    if (!reader.Ok()) return;
    if (width < 0) {
        reader.Error("The input filter \"" + name + "\" has a negative width.");
        return;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    if (replaceAvg) {
        XmlReadNode sum(reader, "Sum");
        {
            XmlReadNode e(reader, "Examples");
            std::vector<int> counts;
            e.ReadVector(counts);
            examples.assign(counts.begin(), counts.end());
        }
        {
            XmlReadNode s(reader, "Sums");
            neural_xml::ReadSequence(reader, sums);
        }
        Matrix2D<float> perClass;
        Matrix2D<int> countsPerClass;
        {
            XmlReadNode s(reader, "SumsPerClass");
            perClass.Read(reader);
        }
        {
            XmlReadNode e(reader, "ExamplesPerClass");
            countsPerClass.Read(reader);
        }
        // The two matrices are compared and copied just after both were read without error, so the
        // class tables aren't changed by a failed read.
        if (!reader.Ok()) return;
        // The loop below uses one row and column index for both matrices. Equal row counts and at
        // least width columns in each keep these accesses in range; surplus columns are dropped.
        if (perClass.Rows() != countsPerClass.Rows() || perClass.Columns() < w ||
            countsPerClass.Columns() < w) {
            reader.Error("The class statistics of the input filter \"" + name +
                         "\" do not cover its inputs.");
            return;
        }
        sumsPerClass.assign(perClass.Rows(), std::vector<double>(w, 0.0));
        examplesPerClass.assign(countsPerClass.Rows(), std::vector<std::int32_t>(w, 0));
        for (std::size_t r = 0; r < perClass.Rows(); ++r)
            for (std::size_t c = 0; c < w; ++c) {
                sumsPerClass[r][c] = perClass[r][c];
                examplesPerClass[r][c] = countsPerClass[r][c];
            }
    }
    XmlReadNode max(reader, "Max");
    neural_xml::ReadSequence(reader, maxima);
}

// ---- Closed character set

ClosedCharSetFilter::ClosedCharSetFilter(std::string filterName, int slots)
    : InputFilter(std::move(filterName), slots, true, false, false) {}

// The length must match exactly, since a plain vector has no names or mask to place its values by.
// On a mismatch nothing is delivered, and errorText gives both numbers.
bool ClosedCharSetFilter::SetInput(const double* values, int count) {
    if (count != width) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "The vector has %d elements, it should contain %d elements", count,
                      width);
        errorText = buf;
        return false;
    }
    return Deliver(std::vector<double>(values, values + count));
}

// ---- Fingerprint

FingerPrintFilter::FingerPrintFilter(std::string filterName, int slots)
    : InputFilter(std::move(filterName), slots, false, true, true) {
    // The profile is scaled as a whole by its largest maximum, which keeps the relative heights of
    // its positions.
    scaleAll = true;
}

// Starts with width 0 because the mask decides it; SetMask sets both together.
FingerPrintFilter::FingerPrintFilter(std::string filterName, const unsigned char* bytes, std::size_t length)
    : FingerPrintFilter(std::move(filterName), 0) {
    SetMask(bytes, length);
}

void FingerPrintFilter::SetMask(const unsigned char* bytes, std::size_t length) {
    mask.assign(bytes, bytes + length);
    // The width is the number of selected positions: a mask of 1, 0, 1, 1 gives 3. SetInput pushes
    // one value for each non-zero byte, so its slice has this length.
    width = static_cast<int>(std::count_if(mask.begin(), mask.end(), [](unsigned char b) { return b != 0; }));
}

bool FingerPrintFilter::SetInput(const double* profile, std::size_t count) {
    std::vector<double> slice;
    slice.reserve(static_cast<std::size_t>(std::max(width, 0)));
    if (mask.empty()) {
        for (int i = 0; i < width; ++i)
            slice.push_back(static_cast<std::size_t>(i) < count ? profile[i] : -1.0);
    } else {
        // Walks the mask and not the profile, so the slice has its full width even for a short
        // profile. With the mask 1, 0, 1 and a profile of two values, the slice is the first value
        // followed by -1.
        for (std::size_t i = 0; i < mask.size(); ++i)
            if (mask[i]) slice.push_back(i < count ? profile[i] : -1.0);
    }
    return Deliver(std::move(slice));
}

bool FingerPrintFilter::Equals(const InputFilter& other) const {
    const auto* o = dynamic_cast<const FingerPrintFilter*>(&other);
    return o && InputFilter::Equals(other) && mask == o->mask;
}

void FingerPrintFilter::Write(XmlWriter& writer) const {
    XmlWriteNode node(writer, "FingerPrintFilter");
    InputFilter::Write(writer);
    XmlWriteNode m(writer, "Mask");
    m.WriteArray(mask.data(), mask.size());
}

void FingerPrintFilter::Read(XmlReader& reader) {
    XmlReadNode node(reader, "FingerPrintFilter");
    // The base part comes first and brings the stored width; the mask read after it has the last
    // word on the width.
    InputFilter::Read(reader);
    {
        XmlReadNode m(reader, "Mask");
        neural_xml::ReadSequence(reader, mask);
    }
    if (!reader.Ok()) return;
    // Mask bytes select (1) or leave out (0); anything else would make the width and the slice disagree.
    if (std::any_of(mask.begin(), mask.end(), [](unsigned char b) { return b > 1; })) {
        reader.Error("The mask of the input filter \"" + name + "\" holds a byte other than 0 or 1.");
        return;
    }
    width = static_cast<int>(std::count(mask.begin(), mask.end(), static_cast<unsigned char>(1)));
}

// ---- Open character set

OpenCharSetFilter::OpenCharSetFilter(std::string filterName)
    : InputFilter(std::move(filterName), 0, true, false, false) {}

bool OpenCharSetFilter::SetInput(const std::vector<std::string>& names, const double* values,
                                 std::size_t count) {
    // Starts with every known character missing, so names absent from this call stay at -1 and
    // need not be listed.
    std::vector<double> slice(static_cast<std::size_t>(std::max(width, 0)), -1.0);
    for (std::size_t i = 0; i < count && i < names.size(); ++i) {
        const auto it = indices.find(names[i]);
        if (it != indices.end()) {
            slice[static_cast<std::size_t>(it->second)] = values[i];
        } else {
            // The new name gets the position its value is about to take, so the index has to be
            // noted before the push. With two known characters the next new name gets index 2, and
            // the slice grows to three.
            indices.emplace(names[i], static_cast<int>(slice.size()));
            slice.push_back(values[i]);
        }
    }
    // The width is updated before delivery, so the owner sees a filter that already agrees with
    // the longer slice.
    width = static_cast<int>(slice.size());
    return Deliver(std::move(slice));
}

bool OpenCharSetFilter::Equals(const InputFilter& other) const {
    const auto* o = dynamic_cast<const OpenCharSetFilter*>(&other);
    return o && InputFilter::Equals(other) && indices == o->indices;
}

void OpenCharSetFilter::Write(XmlWriter& writer) const {
    XmlWriteNode node(writer, "OpenCharSetFilter");
    InputFilter::Write(writer);
    XmlWriteNode list(writer, "Indices");
    // The map is sorted by name, but Read numbers the names in the order it meets them. Turning
    // the table round to position order lets each name get its old index back: with "b" at 0 and
    // "a" at 1, "b" is written first.
    std::vector<const std::string*> byPosition(static_cast<std::size_t>(std::max(width, 0)), nullptr);
    for (const auto& [n, position] : indices)
        if (position >= 0 && position < width) byPosition[static_cast<std::size_t>(position)] = &n;
    for (const std::string* n : byPosition)
        if (n) {
            XmlWriteNode item(writer, "Index");
            item.WriteAttribute("Name", *n);
        }
}

void OpenCharSetFilter::Read(XmlReader& reader) {
    XmlReadNode node(reader, "OpenCharSetFilter");
    InputFilter::Read(reader);
    indices.clear();
    XmlReadNode list(reader, "Indices");
    int position = 0;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        // Checked before the element is read, so at most width names are taken and each index fits
        // the slice that SetInput builds.
        if (position >= width) {
            reader.Error("The input filter \"" + name + "\" names more characters than its width.");
            break;
        }
        XmlReadNode item(reader, "Index");
        std::string character;
        reader.ReadAttribute("Name", character);
        if (!reader.Ok()) break;
        indices.emplace(std::move(character), position++);
    }
}

// ---- Type registry

std::unique_ptr<InputFilter> CreateFilterFromXml(XmlReader& reader, int) {
    XmlReadNode node(reader, "InputFilterType");
    int type = 0;
    node.ReadAttribute("Type", type);
    // A null result has two meanings: here the reader carries the error, while an unknown type
    // number below returns null without one. Callers have to tell these apart by the reader's
    // state.
    if (!reader.Ok()) return nullptr;
    std::unique_ptr<InputFilter> filter;
    switch (type) {
    case OpenCharSetFilter::kTypeId:
        // The name and width given here are placeholders that Read replaces with the stored ones.
        filter = std::make_unique<OpenCharSetFilter>("unknown");
        break;
    case ClosedCharSetFilter::kTypeId:
        filter = std::make_unique<ClosedCharSetFilter>("unknown", 0);
        break;
    case FingerPrintFilter::kTypeId:
        filter = std::make_unique<FingerPrintFilter>("unknown", 0);
        break;
    default:
        return nullptr;
    }
    // The virtual call lets the kind read its own wrapper element. The filter is returned even
    // when reading failed or CheckStored found damage, so the caller must look at the reader
    // before using it.
    filter->Read(reader);
    if (reader.Ok()) {
        const std::string damage = filter->CheckStored();
        if (!damage.empty()) reader.Error(damage);
    }
    return filter;
}

// The type number is put in an outer element because it has to be known before a filter object
// exists to read the rest.
void WriteFilterWithType(const InputFilter& filter, XmlWriter& writer) {
    XmlWriteNode node(writer, "InputFilterType");
    node.WriteAttribute("Type", filter.TypeId());
    filter.Write(writer);
}
