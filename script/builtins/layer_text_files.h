// Layer text files: a layer's values over a subset written as tab-separated lines keyed by the row keys
// ("LayerToFile"), and such a file read back into a layer by matching the keys ("LayerFromFile").
//
// Lines end in CR LF on every platform. Reading takes lines separated by LF (a CR before it is dropped),
// fields separated by TAB, strips one pair of enclosing double quotes from a field, and always skips the
// first line. Lines whose key the row table does not hold, fields beyond the layer's last column and fields
// that are not numbers are skipped; their counts are reported through the status text.
#pragma once

#include "script/core/function.h"

namespace script {

inline constexpr const char* kLayerFileOpenText = "Could noy open file in LayerToFile.";

class LayerToFile : public SessionReaderFunction {
public:
    explicit LayerToFile(SessionReader* session);
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
};

// With 'arraykeys' set, a header line with the column keys comes first.
class LayerToFile2 : public SessionReaderFunction {
public:
    explicit LayerToFile2(SessionReader* session);
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
};

class LayerFromFile : public SessionReaderFunction {
public:
    explicit LayerFromFile(SessionReader* session);
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
};

} // namespace script
