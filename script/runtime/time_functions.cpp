// The time script functions: filling, reading, comparing, shifting and formatting TIME values, the clock
// and the times of files.
#include "script/runtime/time_functions.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <ctime>

#include "script/core/error.h"
#include "script/core/time_type.h"
#include "script/runtime/runtime_function.h"

namespace script {

using quon::Ttm;

// Turns TIME values into text, takes them from files or the clock, and offers this to scripts as
// function objects. Each class declares its parameters in its constructor and reads them by the
// same positions in Compute, which stores its answer through the result object. The calendar
// fields of a Ttm must be kept in step with its other state: code that sets fields calls
// FromFields afterwards, and code that shifts a time calls ToFields before the fields are read.
// RegisterTimeFunctions puts one object of each concrete class into the function table.
std::string TimeText(const Ttm& t) {
    // Six numbers of at most 11 characters, five separators and the terminator make 72, so even
    // extreme field values fit.
    char buffer[96];
    // The precision pads with zeros: 2024, 3, 5, 9, 7, 0 gives "2024-03-05 09:07:00". The fields
    // are printed as stored, without a range check.
    std::snprintf(buffer, sizeof buffer, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buffer;
}

bool FileTime(const std::string& file, const std::string& what, Ttm& t) {
    // Works on an upper-case copy so that the word matches in any case. The cast matters because
    // toupper is undefined for negative char values.
    std::string word;
    for (char c : what)
        word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (word != "CREATE" && word != "ACCESS" && word != "CHANGE")
        throw KError("TmGetFileTime: invalid time specification (should be 'CREATE', 'ACCESS' or 'CHANGE')");
    struct statx sx {};
    // The creation time is not part of the basic set and has to be requested separately. With no
    // flags given, a symbolic link is followed and the times are those of its target; relative
    // names start at the current directory.
    if (file.empty() || statx(AT_FDCWD, file.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    // Directories, devices and the like count as failure, before t is touched.
    if (!S_ISREG(sx.stx_mode)) return false;
    // The modification time is the starting value: it serves CHANGE directly and remains in place
    // for CREATE when the returned mask shows that no creation time was delivered.
    statx_timestamp stamp = sx.stx_mtime;
    if (word == "ACCESS")
        stamp = sx.stx_atime;
    else if (word == "CREATE" && (sx.stx_mask & STATX_BTIME))
        stamp = sx.stx_btime;
    const std::time_t seconds = static_cast<std::time_t>(stamp.tv_sec);
    // Converted into a local structure first, so a failed conversion still leaves t as it was.
    // Fractions of a second are dropped.
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return false;
    // The C library counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    // Must follow the last field assignment, since it works from all six.
    t.FromFields();
    return true;
}

namespace {

const KType* TimeRef() {
    return GetRefType<Ttm>();
}

// Base of the functions that return an int. Derived constructors add their parameters in call
// order and then call Categorise.
class TimeFunction : public KFunction {
protected:
    TimeFunction(std::string name, std::string help) : KFunction(std::move(name), std::move(help), 0) {
        SetReturnType<int>();
    }
    void Categorise() { rt::AddCategories(*this, {kCategoryTime}); }
};

} // namespace

class Time_fill : public TimeFunction {
public:
    Time_fill() : TimeFunction("TmFill", "Fills 'time' with a predefined date & time") {
        // The last flag tells whether the old value is read too; here the variable is only
        // written.
        AddParameter(TimeRef(), "time", true, false);
        // The order of these names fixes positions 1 to 6, which Compute relies on.
        for (const char* name : {"year", "month", "day", "hour", "min", "sec"})
            AddParameter(GetType<int>(), name);
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Ttm& t = rt::Arg<Ttm>(a, 0);
        // Each field is stored as its argument is reached.
        t.year = rt::Arg<int>(a, 1);
        t.month = rt::Arg<int>(a, 2);
        t.day = rt::Arg<int>(a, 3);
        t.hour = rt::Arg<int>(a, 4);
        t.minute = rt::Arg<int>(a, 5);
        t.second = rt::Arg<int>(a, 6);
        int& r = rt::Result<int>(result);
        t.FromFields();
        r = 1;
    }
};

class Time_getfiletime : public TimeFunction {
public:
    Time_getfiletime()
        : TimeFunction("TmGetFileTime",
                       "Fills 'time' with the file time ('what'= 'CREATE', 'ACCESS' or 'CHANGE')") {
        AddParameter(GetRefType<std::string>(), "filename");
        AddParameter(GetRefType<std::string>(), "what");
        // Read as well: a file that cannot be reached leaves the value as it was.
        AddParameter(TimeRef(), "time", true, true);
        Categorise();
    }
    // Two kinds of failure differ for the script: an unknown word leaves as a KError, while a file
    // that cannot be used gives 0.
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& file = rt::Arg<std::string>(a, 0);
        const std::string& what = rt::Arg<std::string>(a, 1);
        Ttm& t = rt::Arg<Ttm>(a, 2);
        int& r = rt::Result<int>(result);
        r = FileTime(file, what, t) ? 1 : 0;
    }
};

class Time_getcurtime : public TimeFunction {
public:
    Time_getcurtime() : TimeFunction("TmGetCurTime", "Fills 'time' with the current system clock time") {
        AddParameter(TimeRef(), "tm", true, false);
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Ttm& t = rt::Arg<Ttm>(a, 0);
        int& r = rt::Result<int>(result);
        t.Now();
        r = 1;
    }
};

// The six field readers.
class TimeFieldFunction : public TimeFunction {
protected:
    // The member pointer selects the field, so one Compute serves all six readers and a derived
    // class supplies just name, help and field.
    TimeFieldFunction(std::string name, std::string help, std::int32_t Ttm::*field)
        : TimeFunction(std::move(name), std::move(help)), field_(field) {
        AddParameter(TimeRef(), "tm");
        Categorise();
    }

public:
    void Compute(KObject& result, ArgumentList& a) override {
        const Ttm& t = rt::Arg<Ttm>(a, 0);
        // Reads the stored field directly; nothing is recalculated here.
        rt::Result<int>(result) = t.*field_;
    }

private:
    std::int32_t Ttm::*field_;
};

class Time_getyear : public TimeFieldFunction {
public:
    Time_getyear() : TimeFieldFunction("TmGetYear", "Returns the year of 'time'", &Ttm::year) {}
};
class Time_getmonth : public TimeFieldFunction {
public:
    Time_getmonth() : TimeFieldFunction("TmGetMonth", "Returns the month of 'time'", &Ttm::month) {}
};
class Time_getday : public TimeFieldFunction {
public:
    Time_getday() : TimeFieldFunction("TmGetDay", "Returns the day of 'time'", &Ttm::day) {}
};
class Time_gethour : public TimeFieldFunction {
public:
    Time_gethour() : TimeFieldFunction("TmGetHour", "Returns the hour of 'time'", &Ttm::hour) {}
};
class Time_getmin : public TimeFieldFunction {
public:
    Time_getmin() : TimeFieldFunction("TmGetMin", "Returns the minutes of 'time'", &Ttm::minute) {}
};
class Time_getsec : public TimeFieldFunction {
public:
    Time_getsec() : TimeFieldFunction("TmGetSec", "Returns the seconds of 'time'", &Ttm::second) {}
};

class Time_diffsec : public TimeFunction {
public:
    Time_diffsec()
        : TimeFunction("TmDiffSeconds", "Returns the time difference between 'tm1' and 'tm2' (in seconds)") {
        AddParameter(TimeRef(), "tm1");
        AddParameter(TimeRef(), "tm2");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Ttm& t1 = rt::Arg<Ttm>(a, 0);
        const Ttm& t2 = rt::Arg<Ttm>(a, 1);
        // tm1 is the object and tm2 the argument; swapping them would change the direction of the
        // difference.
        rt::Result<int>(result) = t1.DiffSeconds(t2);
    }
};

class Time_diffday : public TimeFunction {
public:
    Time_diffday()
        : TimeFunction("TmDiffDays", "Returns the time difference between 'tm1' and 'tm2' (in days)") {
        AddParameter(TimeRef(), "tm1");
        AddParameter(TimeRef(), "tm2");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Ttm& t1 = rt::Arg<Ttm>(a, 0);
        const Ttm& t2 = rt::Arg<Ttm>(a, 1);
        // Asks for days directly instead of dividing the seconds, with the operands in the same
        // order as in TmDiffSeconds.
        rt::Result<int>(result) = t1.DiffDays(t2);
    }
};

// Shared body of the two shifting functions; the flag given by the derived class chooses the unit.
class TimeShiftFunction : public TimeFunction {
protected:
    TimeShiftFunction(std::string name, std::string help, bool days)
        : TimeFunction(std::move(name), std::move(help)), days_(days) {
        AddParameter(TimeRef(), "tm1");
        AddParameter(TimeRef(), "tm2", true, false);
        AddParameter(GetType<int>(), "seconds");
        Categorise();
    }

public:
    void Compute(KObject& result, ArgumentList& a) override {
        const Ttm& t1 = rt::Arg<Ttm>(a, 0);
        Ttm& t2 = rt::Arg<Ttm>(a, 1);
        const int count = rt::Arg<int>(a, 2);
        int& r = rt::Result<int>(result);
        // Works on a copy, so tm1 keeps its value unless the script passes the same variable as
        // tm2, which is allowed. tm2 is written once, when the result is complete.
        Ttm shifted = t1;
        if (days_)
            shifted.AddDays(count);
        else
            shifted.AddSeconds(count);
        // Brings the calendar fields up to date after the shift; without it the field readers and
        // TmString would use the fields of tm1.
        shifted.ToFields();
        t2 = shifted;
        r = 1;
    }

private:
    // True counts in days, false in seconds.
    bool days_;
};

class Time_addsec : public TimeShiftFunction {
public:
    Time_addsec()
        : TimeShiftFunction(
              "TmAddSeconds",
              "Adds a number of seconds (may be negative) to the time 'tm1' and stores the result in 'tm2'",
              false) {}
};
class Time_addday : public TimeShiftFunction {
public:
    Time_addday()
        : TimeShiftFunction(
              "TmAddDays",
              "Adds a number of days (may be negative) to the time 'tm1' and stores the result in 'tm2'",
              true) {}
};

// Derives from KFunction directly because TimeFunction sets an int return type; hence it sets its
// own category as well.
class Time_fillstring : public KFunction {
public:
    Time_fillstring() : KFunction("TmString", "Returns a string formatted with the date & time", 0) {
        SetReturnType<std::string>();
        AddParameter(TimeRef(), "tm");
        rt::AddCategories(*this, {kCategoryTime});
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const Ttm& t = rt::Arg<Ttm>(a, 0);
        rt::Result<std::string>(result) = TimeText(t);
    }
};

// A new function class becomes available through this table only once it has a line here.
void RegisterTimeFunctions(FunctionTable& t) {
    t.Add(std::make_shared<Time_fill>());
    t.Add(std::make_shared<Time_getfiletime>());
    t.Add(std::make_shared<Time_getcurtime>());
    t.Add(std::make_shared<Time_getyear>());
    t.Add(std::make_shared<Time_getmonth>());
    t.Add(std::make_shared<Time_getday>());
    t.Add(std::make_shared<Time_gethour>());
    t.Add(std::make_shared<Time_getmin>());
    t.Add(std::make_shared<Time_getsec>());
    t.Add(std::make_shared<Time_diffsec>());
    t.Add(std::make_shared<Time_diffday>());
    t.Add(std::make_shared<Time_addsec>());
    t.Add(std::make_shared<Time_addday>());
    t.Add(std::make_shared<Time_fillstring>());
}

} // namespace script
