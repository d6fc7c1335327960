// The list of palettes of the graphic parameters: the five built-in palettes first, then the user's, which
// live in the text file "palettes.qxd" in the program's data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "session/palette.h"

class ByteSink;

namespace session {

class PaletteContainer {
public:
    static constexpr std::size_t kBuiltInCount = 5;
    static constexpr const char* kFileName = "palettes.qxd";

    // The five built-in palettes.
    PaletteContainer();
    virtual ~PaletteContainer() = default;

    std::size_t GetPaletteCount() const { return palettes_.size(); }
    // Null for an index out of range.
    std::shared_ptr<KPalette> GetPalette(std::size_t i) const;
    // Appends a new default palette and gives it.
    std::shared_ptr<KPalette> AddPalette();
    // Removes a palette; later ones move down one place. False for an index out of range. Callers that keep
    // palette indices renumber them (see RenumberAfterRemoval).
    bool RemovePalette(std::size_t i);
    // What a stored palette index becomes when palette `removed` goes: later ones move down, and the
    // removed one itself falls back to `fallback`.
    static std::int32_t RenumberAfterRemoval(std::int32_t index, std::size_t removed, std::int32_t fallback);
    const std::vector<std::shared_ptr<KPalette>>& Palettes() const { return palettes_; }

    // Appends the palettes of folder/palettes.qxd. A missing file is no error. A palette with a tag whose
    // value line is missing or damaged is left out and the others are loaded; the message names the file,
    // the line and the palette left out (its name, or its number in the file), is shown as a warning and,
    // when asked, handed back. False when anything was left out.
    bool LoadFile(const std::filesystem::path& folder, std::string* error = nullptr);
    // Reads palettes from a stream; `source` names it in messages.
    bool Load(std::istream& in, const std::string& source, std::string* error = nullptr);
    // Writes the user palettes (from index 5 on) to folder/palettes.qxd through a temporary file that
    // replaces the old file only once complete. A failure shows "Unable to save palette information"
    // and leaves the old file as it was; the reason is handed back when asked.
    bool SaveFile(const std::filesystem::path& folder, std::string* error = nullptr) const;
    // The file's text onto a sink; false when a write fails.
    bool Save(ByteSink& sink) const;

    // The program's data folder (platform::StartupFolder), where the main frame keeps the user palettes.
    static std::filesystem::path UserFolder();
    bool LoadUserPalettes(std::string* error = nullptr) { return LoadFile(UserFolder(), error); }
    bool SaveUserPalettes(std::string* error = nullptr) const { return SaveFile(UserFolder(), error); }

protected:
    std::vector<std::shared_ptr<KPalette>> palettes_;
};

} // namespace session
