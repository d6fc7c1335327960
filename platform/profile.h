// The settings profile: sections of keys with string and integer values, kept in an INI-style file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Sections and keys compare without regard to case and keep their first spelling. Every write is saved
// at once, through a temporary file renamed over the old one, so a failed save never harms the old file.
// A file that cannot be read (or is too large to be a profile) leaves the profile empty and not saved
// over, so its content is not lost.
class Profile {
public:
    explicit Profile(std::filesystem::path file);
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    const std::filesystem::path& File() const { return file_; }
    // Reads the file again; a missing file is an empty profile.
    bool Load();
    bool Save();
    // The reason of the last failed load or save.
    std::string LastError() const;

    std::string GetProfileString(std::string_view section, std::string_view key,
                                 std::string_view fallback = {}) const;
    // The leading decimal integer of the stored text (text after it is ignored); `fallback` when the key is
    // absent or its text holds no integer in range.
    int GetProfileInt(std::string_view section, std::string_view key, int fallback) const;
    bool HasValue(std::string_view section, std::string_view key) const;
    // Each returns whether the change reached the file.
    bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteProfileInt(std::string_view section, std::string_view key, int value);
    bool DeleteValue(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    // Writes between BeginBatch and the matching EndBatch are saved once, at EndBatch (its result).
    void BeginBatch();
    bool EndBatch();

    // A profile file larger than this is refused.
    static constexpr std::uintmax_t kMaxFileSize = 16u << 20;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    const std::string* FindValue(std::string_view section, std::string_view key) const;
    // Saves now, or at the end of the open batch.
    bool Changed();
    bool LoadLocked();
    bool SaveLocked();
    std::string Serialise() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::vector<Section> sections_;
    bool saveBlocked_ = false;
    int batchDepth_ = 0;
    bool batchDirty_ = false;
    // A save failed: what is held differs from the file, so the next write saves even an unchanged value.
    bool unsaved_ = false;
    std::string lastError_;
};

// Holds a batch open for its scope.
class ProfileBatch {
public:
    explicit ProfileBatch(Profile& p) : profile_(p) { profile_.BeginBatch(); }
    ~ProfileBatch() { profile_.EndBatch(); }
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;

private:
    Profile& profile_;
};

// The program's own profile: "profile.ini" in the settings folder, read at first use.
Profile& AppProfile();

} // namespace platform
