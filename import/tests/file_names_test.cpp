// File names and time texts of the import, each against a table of hand-worked cases.
#include "import/file_names.h"

#include <gtest/gtest.h>

#include "import/time_string.h"

TEST(ImportFileNames, TitleExtensionFolder) {
    struct Case {
        const char* path;
        const char* title;
        const char* extension;
        const char* folder;
    };
    // The extension follows the last dot of the whole text, not of the title, so "C:\dir.v2\file"
    // gives "v2\file". A dot that is the very first character does not count, which leaves ".x"
    // without an extension.
    const Case cases[] = {
        {"C:\\data\\run1.txt", "run1.txt", "txt", "C:\\data"},
        {"/home/ana/arrays/run1.gpr", "run1.gpr", "gpr", "/home/ana/arrays"},
        {"run1.txt", "run1.txt", "txt", ""},
        {"a.b.c", "a.b.c", "c", ""},
        {".x", ".x", "", ""},
        {"x.", "x.", "", ""},
        {"noext", "noext", "", ""},
        {"C:\\data\\.hidden", ".hidden", "hidden", "C:"},
        {"C:\\dir.v2\\file", "file", "v2\\file", "C:\\dir.v2"},
        {"C:\\data\\", "data\\", "", "C:"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(import::FileTitle(c.path), c.title);
        EXPECT_EQ(import::FileExtension(c.path), c.extension);
        EXPECT_EQ(import::FileFolder(c.path), c.folder);
    }
}

TEST(ImportFileNames, ExtensionTests) {
    EXPECT_TRUE(import::HasExtension("x.tvs", "TVS"));
    EXPECT_TRUE(import::HasExtension("C:\\a\\Experiment.XPS", "xps"));
    EXPECT_FALSE(import::HasExtension("x.tvs", "TV"));
    // The two tests differ on a leading dot: HasExtension sees no extension in ".tvs",
    // HasDotExtension does. Both ignore case and compare the whole extension after the last dot.
    EXPECT_FALSE(import::HasExtension(".tvs", "tvs"));
    EXPECT_TRUE(import::HasExtension("x.", ""));
    EXPECT_TRUE(import::HasDotExtension(".tvs", "TVS"));
    EXPECT_TRUE(import::HasDotExtension("noext", ""));
    EXPECT_FALSE(import::HasDotExtension("a.tvs.bak", "tvs"));
}

TEST(ImportTimeString, BothFormsAndRejections) {
    struct Case {
        const char* text;
        int seconds;
    };
    // Worked out: "1d 02:30" is 86400 + 7200 + 1800 = 95400, so two parts with a colon are hours
    // and minutes, and "1:2" is 3600 + 120 = 3720. A bare "45" is seconds, but three digits are
    // refused. Empty text is a valid 0, and -1 marks text that cannot be read.
    const Case cases[] = {
        {"1d 02:30", 95400},
        {"2:05:09", 7509},
        {"1h30m", 5400},
        {"45", 45},
        {"90m", 5400},
        {"", 0},
        {"abc", -1},
        {"12:345", -1},
        {"2D3H", 183600},
        {"1h:30m:15s", 5415},
        {"3d", 259200},
        {"10s", 10},
        {"1:2", 3720},
        {"123", -1},
        {"1h 1x", -1},
        // Too many days for an int.
        {"99999999999d", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(import::ParseTimeString(c.text), c.seconds);
    }
}
