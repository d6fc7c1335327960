// Remembered dialog choices: one profile section per settings name, every value stored as text.
#pragma once

#include <string>
#include <string_view>

namespace platform {
class Profile;
}

// A mix-in of dialogs, pages and sheets. It holds nothing itself, so two owners with one settings name
// see each other's values at once.
class DialogSetting {
public:
    virtual ~DialogSetting() = default;
    virtual std::string SettingName() const = 0;

    // A value that is absent, empty or not a number leaves the target as it was (the caller's default).
    void ReadValue(std::string_view key, bool& target) const;
    void ReadValue(std::string_view key, int& target) const;
    void ReadValue(std::string_view key, long& target) const;
    // An absent value gives the empty string.
    void ReadString(std::string_view key, std::string& target) const;
    void WriteValue(std::string_view key, bool value) const;
    void WriteValue(std::string_view key, int value) const;
    void WriteValue(std::string_view key, long value) const;
    void WriteString(std::string_view key, std::string_view text) const;

    // The profile the settings live in: the program's own unless a test sets another (null restores it).
    static platform::Profile& Store();
    static void SetStore(platform::Profile* profile);
};

// The parsing rules, for callers that hold the text already: leading white space skipped, an optional
// sign and decimal digits, text after the number ignored; out of range or no digits fails.
bool ParseSettingInt(std::string_view text, long& value);
