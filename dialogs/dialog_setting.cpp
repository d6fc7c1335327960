// Remembered dialog choices in the profile.
#include "dialogs/dialog_setting.h"

#include <cctype>
#include <climits>
#include <string>

#include "platform/profile.h"

namespace {
// Reads and writes dialog choices as text in a profile store, under the section that the owner's
// SettingName gives. Number and boolean reads go through one parser and touch the target only on
// success, so callers set their defaults first and then read. Each access asks Store() anew, so a
// change of g_store redirects later calls at once; the pointer is not owned and must outlive its
// use.
platform::Profile* g_store = nullptr;
}

platform::Profile& DialogSetting::Store() {
    return g_store ? *g_store : platform::AppProfile();
}
void DialogSetting::SetStore(platform::Profile* profile) {
    g_store = profile;
}

// " 12 px" gives 12, while a lone sign fails. On failure value is not written.
bool ParseSettingInt(std::string_view text, long& value) {
    std::size_t i = 0;
    // The cast matters: isspace is undefined for a negative char.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    // The magnitude in unsigned arithmetic, so that the most negative long reads too.
    const unsigned long long limit = static_cast<unsigned long long>(LONG_MAX) + (negative ? 1u : 0u);
    unsigned long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + static_cast<unsigned>(text[i] - '0');
        if (v > limit) return false;
    }
    // For "-5" v is 5; 0 - v wraps in unsigned arithmetic and the cast brings it to -5.
    value = negative ? static_cast<long>(0 - v) : static_cast<long>(v);
    return true;
}

void DialogSetting::ReadValue(std::string_view key, long& target) const {
    const std::string text = Store().GetProfileString(SettingName(), key);
    long v = 0;
    if (!text.empty() && ParseSettingInt(text, v)) target = v;
}

void DialogSetting::ReadValue(std::string_view key, int& target) const {
    long v = 0;
    const std::string text = Store().GetProfileString(SettingName(), key);
    // Where long is wider than int, 3000000000 parses but does not fit, so the target keeps its
    // value.
    if (!text.empty() && ParseSettingInt(text, v) && v >= INT_MIN && v <= INT_MAX)
        target = static_cast<int>(v);
}

void DialogSetting::ReadValue(std::string_view key, bool& target) const {
    long v = 0;
    const std::string text = Store().GetProfileString(SettingName(), key);
    // Only the numbers 0 and 1 are booleans; words and other numbers leave the target.
    if (!text.empty() && ParseSettingInt(text, v) && (v == 0 || v == 1)) target = v == 1;
}

// Unlike the numeric reads, this overwrites the target even when the value is absent.
void DialogSetting::ReadString(std::string_view key, std::string& target) const {
    target = Store().GetProfileString(SettingName(), key);
}

void DialogSetting::WriteValue(std::string_view key, bool value) const {
    Store().WriteProfileString(SettingName(), key, value ? "1" : "0");
}
void DialogSetting::WriteValue(std::string_view key, int value) const {
    Store().WriteProfileString(SettingName(), key, std::to_string(value));
}
void DialogSetting::WriteValue(std::string_view key, long value) const {
    Store().WriteProfileString(SettingName(), key, std::to_string(value));
}
// A non-null char pointer handed to WriteValue would convert to bool and store "1", so text needs
// this separate name.
void DialogSetting::WriteString(std::string_view key, std::string_view text) const {
    Store().WriteProfileString(SettingName(), key, text);
}
