// Remembered dialog settings: the text forms written and the parsing rules of reading them back.
#include "dialogs/dialog_setting.h"

#include <gtest/gtest.h>

#include <climits>

#include "dialog_test_support.h"

using testing_support::NamedSetting;
using testing_support::ScopedProfile;

// Values go in through the setting and come out through the raw profile, so the stored text is
// checked without relying on ReadValue. The name given to NamedSetting is the profile section.
TEST(DialogSetting, WritesEveryValueAsText) {
    ScopedProfile profile;
    NamedSetting s("GroupDlg");
    s.WriteValue("Int", -12);
    s.WriteValue("True", true);
    s.WriteValue("False", false);
    s.WriteValue("Long", 1234567890123L);
    s.WriteString("Text", " a b ");
    EXPECT_EQ(profile.Get().GetProfileString("GroupDlg", "Int"), "-12");
    EXPECT_EQ(profile.Get().GetProfileString("GroupDlg", "True"), "1");
    EXPECT_EQ(profile.Get().GetProfileString("GroupDlg", "False"), "0");
    EXPECT_EQ(profile.Get().GetProfileString("GroupDlg", "Long"), "1234567890123");
    EXPECT_EQ(profile.Get().GetProfileString("GroupDlg", "Text"), " a b ");
}

// Each case stores raw text, then reads it over a preset. When no value can be parsed, the preset
// must survive.
TEST(DialogSetting, ReadsNumbersByStreamRules) {
    ScopedProfile profile;
    NamedSetting s("Reader");
    const struct {
        const char* stored;
        int preset;
        int expected;
    } ints[] = {{"-5", 1, -5}, {" 7", 1, 7}, {"12abc", 1, 12},      {"abc", 3, 3},
                {"", 4, 4},    {"+8", 0, 8}, {"99999999999", 5, 5}, {"-", 6, 6}};
    // "12abc" gives 12 because reading stops at the first character that is no digit, while
    // 99999999999 does not fit an int and leaves the preset 5.
    for (const auto& c : ints) {
        SCOPED_TRACE(c.stored);
        profile.Get().WriteProfileString("Reader", "I", c.stored);
        int v = c.preset;
        s.ReadValue("I", v);
        EXPECT_EQ(v, c.expected);
    }
    const struct {
        const char* stored;
        bool preset;
        bool expected;
    } bools[] = {{"0", true, false},
                 {"1", false, true},
                 {"2", false, false},
                 {"2", true, true},
                 {"true", false, false}};
    // "2" appears with both presets because it is no valid bool: v stays whatever it was, so false
    // stays false and true stays true.
    for (const auto& c : bools) {
        SCOPED_TRACE(c.stored);
        profile.Get().WriteProfileString("Reader", "B", c.stored);
        bool v = c.preset;
        s.ReadValue("B", v);
        EXPECT_EQ(v, c.expected);
    }
    long l = 0;
    profile.Get().WriteProfileString("Reader", "L", std::to_string(LONG_MIN));
    s.ReadValue("L", l);
    EXPECT_EQ(l, LONG_MIN);
}

// The two kinds of read differ: a missing number or bool leaves the variable alone, a missing
// string overwrites "old" with an empty one.
TEST(DialogSetting, AbsentValuesKeepDefaultsAndStringsBecomeEmpty) {
    ScopedProfile profile;
    NamedSetting s("Never");
    int v = 42;
    bool b = true;
    std::string text = "old";
    s.ReadValue("Missing", v);
    s.ReadValue("Missing", b);
    s.ReadString("Missing", text);
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(b);
    EXPECT_EQ(text, "");
}

// Values are keyed by name and not by object, so page2 reads what page1 wrote.
TEST(DialogSetting, OwnersSharingANameSeeEachOthersValues) {
    ScopedProfile profile;
    NamedSetting page1("ImportWizard"), page2("ImportWizard"), other("StatWizard");
    page1.WriteValue("Column", 3);
    int v = 0, w = 0;
    page2.ReadValue("Column", v);
    other.ReadValue("Column", w);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(w, 0);
}
