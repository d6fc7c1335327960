// Tests of the file-time function and of the clock, on files whose times the tests set.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "library_test_support.h"
#include "script/runtime/time_functions.h"

namespace {

using testing_support::Quoted;
using testing_support::RuntimeEnvironment;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

// Sets the file's access and write times to these local times.
void SetTimes(const fs::path& file, std::tm access, std::tm write) {
    access.tm_isdst = write.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&access), 0}, {std::mktime(&write), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(TimeTest, FileTimesAreLocalTimesChosenByAWordInAnyCase) {
    const fs::path dir = testing_support::TestTempDir();
    const fs::path file = dir / "stamped.txt";
    WriteBytes(file, "x");
    const auto when = [](int year, int mon, int mday, int hour, int min, int sec) {
        std::tm t{};
        t.tm_year = year;
        t.tm_mon = mon;
        t.tm_mday = mday;
        t.tm_hour = hour;
        t.tm_min = min;
        t.tm_sec = sec;
        return t;
    };
    SetTimes(file, when(101, 0, 2, 3, 4, 5), when(105, 4, 6, 7, 8, 9));
    RuntimeEnvironment env;
    env.Declare("TIME t; integer r; TIME u");
    EXPECT_EQ(env.Run("r = TmGetFileTime(" + Quoted(file) + ", \"change\", t); TmString(t)"),
              "\"2005-05-06 07:08:09\"");
    EXPECT_EQ(env.Value<int>("r"), 1);
    EXPECT_EQ(env.Run("TmGetFileTime(" + Quoted(file) + ", \"Access\", t); TmString(t)"),
              "\"2001-01-02 03:04:05\"");
    // The day number follows the fields: one day after the access time.
    EXPECT_EQ(env.Run("TmFill(u, 2001, 1, 3, 3, 4, 5); TmDiffDays(u, t)"), "1");
    // A creation time is there, or the write time stands for it; either way not before the write time.
    EXPECT_EQ(env.Run("TmGetFileTime(" + Quoted(file) + ", \"CREATE\", t)"), "1");
    const std::string created = env.Run("TmString(t)");
    EXPECT_GE(created, "\"2005-05-06 07:08:09\"");

    env.Run("TmFill(t, 1999, 9, 9, 9, 9, 9)");
    EXPECT_EQ(env.Run("TmGetFileTime(" + Quoted(dir / "missing") + ", \"CHANGE\", t)"), "0");
    EXPECT_EQ(env.Run("TmGetFileTime(" + Quoted(dir) + ", \"CHANGE\", t)"), "0");
    EXPECT_EQ(env.Run("TmString(t)"), "\"1999-09-09 09:09:09\"");
    EXPECT_EQ(env.Error("TmGetFileTime(" + Quoted(dir / "missing") + ", \"MODIFIED\", t)"),
              "TmGetFileTime: invalid time specification (should be 'CREATE', 'ACCESS' or 'CHANGE')\n");
}

TEST(TimeTest, TheClockGivesTodaysLocalDate) {
    RuntimeEnvironment env;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    env.Declare("TIME t");
    env.Run("TmGetCurTime(t)");
    EXPECT_EQ(env.Run("TmGetYear(t)"), std::to_string(local.tm_year + 1900));
    EXPECT_EQ(env.Run("TmGetMonth(t)"), std::to_string(local.tm_mon + 1));
}

} // namespace
