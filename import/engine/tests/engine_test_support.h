// Helpers of the engine's tests: files in the test's own folder and a progress sink that can stop a run.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "foundation/testing/temp_dir.h"
#include "import/format.h"
#include "import/mapping.h"
#include "session/layer.h"
#include "session/table_info.h"

namespace testing_support {

inline std::filesystem::path WriteFile(const std::string& name, const std::string& content) {
    const std::filesystem::path path = testing_support::TestTempDir() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Records the status texts; answers "stop" once it has been asked stopAfter times whether to go on.
class StoppingSink : public CalculationInterfaceBase {
public:
    explicit StoppingSink(long stopAfter = -1) : stopAfter_(stopAfter) {}
    void SetRunning(bool running) override { running_ = running; }
    const std::atomic<bool>* RunningFlag() const override {
        if (stopAfter_ >= 0 && asked_++ >= stopAfter_) running_ = false;
        return &running_;
    }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string text) override { texts.push_back(std::move(text)); }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}

    std::vector<std::string> texts;

private:
    long stopAfter_;
    mutable std::atomic<long> asked_{0};
    mutable std::atomic<bool> running_{true};
};

// A text column of a format, of the given text kind.
inline import::DataColumn TextColumn(const std::string& name, int textType) {
    import::DataColumn c;
    c.Name = name;
    c.Type = import::ColumnType::Text;
    c.TextType = textType;
    return c;
}

// A value column of a mapping, read from the value field and, when named, the error field.
inline import::ValueColumn Values(const std::string& name, const std::string& value,
                                  const std::string& error = "") {
    import::ValueColumn v;
    v.Name = name;
    v.ValueColumn = value;
    v.ErrorColumn = error;
    return v;
}

inline std::vector<std::string> FieldValues(const session::KTableInfo& table, int field) {
    return table.GetField(field).values;
}

inline std::vector<std::string> FieldTitles(const session::KTableInfo& table) {
    std::vector<std::string> titles;
    for (int f = 0; f < table.GetFieldCount(); ++f)
        titles.push_back(table.GetField(f).title);
    return titles;
}

// The values of a layer row by row; an absent cell reads as the text "-".
inline std::vector<std::string> Cells(const session::LayerData& layer) {
    std::vector<std::string> out;
    for (std::uint32_t r = 0; r < layer.Rows(); ++r) {
        std::string row;
        for (std::uint32_t c = 0; c < layer.Columns(); ++c) {
            const KElement& e = layer.At(r, c);
            if (c) row += ' ';
            if (!e.IsPresent()) {
                row += '-';
                continue;
            }
            char buf[64];
            if (e.error == 0.0f)
                std::snprintf(buf, sizeof buf, "%g", e.value);
            else
                std::snprintf(buf, sizeof buf, "%g~%g", e.value, e.error);
            row += buf;
        }
        out.push_back(row);
    }
    return out;
}

} // namespace testing_support
