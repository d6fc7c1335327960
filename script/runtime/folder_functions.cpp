// Script functions on files, folders and programs: listings, copy, rename, delete, folders, the file
// prompt, unpacking archives, starting programs and pausing.
#include "script/runtime/folder_functions.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "foundation/progress_link.h"
#include "foundation/question.h"
#include "foundation/regular_file.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/runtime/archive_unpack.h"

namespace script {

namespace fs = std::filesystem;

// Each script function here is a class: its constructor declares name, result and parameters, and
// its Compute or Evaluate reads the arguments, does the work and writes the result through a
// reference. The functions that change files, unpack archives or start programs hold a TrustCheck
// and put the action to it first, so a refusal, which is thrown, leaves the disk as it was.
// Copying, deleting and creating a folder tell failure by 0, while renaming throws. ListFolder
// serves both listing functions by matching the entries of one folder against the last part of the
// pattern. The register functions at the end put the objects into a table.
std::string ListFolder(const std::string& pattern, bool folders) {
    std::string spec = pattern;
    // With one kind of slash, one search finds the last separator. It also keeps backslashes away
    // from fnmatch, which would take them as escapes.
    std::replace(spec.begin(), spec.end(), '\\', '/');
    const std::size_t slash = spec.rfind('/');
    // "data\in\*.txt" is cut into the folder "data/in" and the mask "*.txt". Without a slash the
    // current folder is read. A slash at position 0 means the root, for which substr(0, 0) would
    // give an empty name.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : spec.substr(0, slash);
    // A pattern that ends in a slash leaves an empty mask, which matches no name, so the list is
    // empty.
    std::string mask = slash == std::string::npos ? spec : spec.substr(slash + 1);
    // "*.*" names every entry, with or without a dot.
    if (mask == "*.*") mask = "*";
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, the same answer as a folder without a
    // match.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string entryName = entry->d_name;
            // Without FNM_PERIOD a "*" also matches a leading dot, so hidden names are listed, and
            // "." and ".." appear among the folders.
            if (fnmatch(mask.c_str(), entryName.c_str(), FNM_CASEFOLD) != 0) continue;
            struct stat st {};
            const std::string full = folder + "/" + entryName;
            // stat follows links, so a link is listed as the kind of thing it points to, and a
            // link to nothing is left out. The folder has to stand in front, as entry names are
            // relative to it and not to the current folder.
            if (stat(full.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode) == folders) names.push_back(entryName);
        }
        closedir(dir);
    }
    // readdir promises no order. The sort compares bytes, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& n : names) {
        // Comparing addresses finds the first element. The TAB goes before each of the others, so
        // the list does not end with one.
        if (&n != &names.front()) list += '\t';
        list += n;
    }
    return list;
}

namespace {

void FileCategories(KFunction& f) {
    rt::AddCategories(f, {kCategoryInputOutput, kCategoryGeneral});
}

// An empty folder stays empty, because a slash added to it would name the root.
std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// A name that is not absolute is taken relative to the current folder.
std::string FullName(const std::string& name) {
    // A colon anywhere in the name also counts as absolute, so "c:data" is passed on unchanged.
    if (!name.empty() && (name.front() == '/' || name.find(':') != std::string::npos)) return name;
    std::error_code ec;
    // If the current folder cannot be read, current_path gives an empty path and the name stays
    // relative as it was.
    return (fs::current_path(ec) / name).string();
}

} // namespace

// One class serves both listing functions: the flag passed by the subclass picks the name, the
// help text and the kind of entry that is kept.
class FileListFunction : public KFunction {
public:
    FileListFunction(bool folders)
        : KFunction(folders ? "FileGetDirList" : "FileGetList",
                    folders ? "Fills 'list' with a tab-delineated list of directories according to 'wildcard'"
                            : "Fills 'list' with a tab-delineated list of files according to 'wildcard'",
                    0),
          folders_(folders) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "wildcart");
        AddParameter(GetRefType<std::string>(), "list", true, false);
        FileCategories(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& pattern = rt::Arg<std::string>(a, 0);
        std::string& list = rt::Arg<std::string>(a, 1);
        int& r = rt::Result<int>(result);
        // ListFolder returns a new string, so 'pattern' is no longer needed when 'list' is
        // overwritten, even if both refer to the same string.
        list = ListFolder(pattern, folders_);
        // The result is 1 even when the folder could not be read; a script sees that case as an
        // empty list.
        r = 1;
    }

private:
    bool folders_;
};

class FileGetList : public FileListFunction {
public:
    FileGetList() : FileListFunction(false) {}
};
class FileGetDirList : public FileListFunction {
public:
    FileGetDirList() : FileListFunction(true) {}
};

// Copies one regular file. After the trust check, a failure of the file system is told by 0,
// without a reason.
class FileCopy : public KFunction {
public:
    explicit FileCopy(TrustCheck trust)
        : KFunction("FileCopy", "Copies a file to a new location", 2), trust_(std::move(trust)) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "source");
        AddParameter(GetRefType<std::string>(), "dest");
        FileCategories(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& source = rt::Arg<std::string>(a, 0);
        const std::string& dest = rt::Arg<std::string>(a, 1);
        int& r = rt::Result<int>(result);
        rt::Require(trust_, rt::Action(kStrTrustCopyFile, {source, dest}));
        // The copy is made beside the target and renamed over it, so a failed copy leaves the old file.
        std::error_code ec;
        // 0 stands until the rename has succeeded, so the early return below reports failure.
        r = 0;
        // The rename would put the copy in place of a pipe, a device or a folder named as the target.
        if (source.empty() || dest.empty() || !fs::is_regular_file(source, ec) ||
            ExistsAsNonRegularFile(dest))
            return;
        // The ending is added to the whole name: "out.txt" gives "out.txt.part~" in the same
        // folder, which keeps the rename within one directory. A part file left over from an
        // earlier run is overwritten.
        fs::path part = dest;
        part += ".part~";
        if (fs::copy_file(source, part, fs::copy_options::overwrite_existing, ec) && !ec) {
            fs::rename(part, dest, ec);
            if (!ec) r = 1;
        }
        // Clears away a half-written copy, or a complete one that could not be renamed. If no part
        // file was made, this does nothing.
        if (!r) fs::remove(part, ec);
        // "Normal" attributes: the copy can be written by its owner.
        if (r)
            fs::permissions(dest, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    }

private:
    TrustCheck trust_;
};

// Renames a file or a folder. Failure is raised as a KError, so a script does not have to test for
// false.
class FileRename : public KFunction {
public:
    explicit FileRename(TrustCheck trust)
        : KFunction("FileRename", "Rename a file", 2), trust_(std::move(trust)) {
        SetReturnType<bool>();
        AddParameter(GetRefType<std::string>(), "source");
        AddParameter(GetRefType<std::string>(), "dest");
        FileCategories(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        // Both names are made full first, so that the trust question and the error text show the
        // places meant, whatever the current folder is.
        const std::string from = FullName(rt::Arg<std::string>(a, 0));
        const std::string to = FullName(rt::Arg<std::string>(a, 1));
        bool& r = rt::Result<bool>(result);
        rt::Require(trust_, rt::Action(kStrTrustRename, {from, to}));
        // As on the system the scripts were written for, an existing target is never replaced.
        int code = 0;
        struct stat st {};
        // lstat looks at the name itself, so even a link that points to nothing counts as an
        // existing target. Without this test rename would silently replace an existing file.
        // EACCES is set because it selects the "already exists" text below.
        if (lstat(to.c_str(), &st) == 0)
            code = EACCES;
        else if (std::rename(from.c_str(), to.c_str()) != 0)
            code = errno;
        if (code) {
            std::string text = "Error while renaming file\n" + from + "\nto\n" + to + "\n";
            // The code picks the reason: a missing source gives ENOENT and "not found". A code
            // without a text here, such as EXDEV for a move to another file system, leaves just
            // the two names in the message.
            if (code == EACCES || code == EEXIST || code == ENOTEMPTY || code == EPERM)
                text += "File or directory specified by newname already exists or could not be created.";
            else if (code == ENOENT)
                text += "File or path specified by oldname not found. ";
            else if (code == EINVAL)
                text += "Name contains invalid characters.";
            throw KError(text);
        }
        r = true;
    }

private:
    TrustCheck trust_;
};

// Answers 1 when the file was removed and 0 otherwise; a failed removal raises no error.
class FileDelete : public KFunction {
public:
    explicit FileDelete(TrustCheck trust)
        : KFunction("FileDelete", "Deletes a file", 2), trust_(std::move(trust)) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "filename");
        FileCategories(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& name = rt::Arg<std::string>(a, 0);
        int& r = rt::Result<int>(result);
        rt::Require(trust_, rt::Action(kStrTrustDeleteFile, {name}));
        // lstat and remove both act on a link itself, so deleting a link leaves its target alone.
        // The folder test is needed because std::remove would also delete an empty folder.
        struct stat st {};
        // Files only, as the system call it stands for: a folder is not removed.
        r = !name.empty() && lstat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
            std::remove(name.c_str()) == 0;
    }

private:
    TrustCheck trust_;
};

class FileCreateDir : public KFunction {
public:
    explicit FileCreateDir(TrustCheck trust)
        : KFunction("FileCreateDir", "Creates a new directory", 0), trust_(std::move(trust)) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "dirname");
        FileCategories(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& name = rt::Arg<std::string>(a, 0);
        int& r = rt::Result<int>(result);
        rt::Require(trust_, rt::Action(kStrTrustCreateFolder, {name}));
        // mkdir makes one level: "a/b" gives 0 while "a" is missing, and so does a folder that
        // already exists. The umask takes its bits from 0777, so a umask of 022 gives 0755.
        r = !name.empty() && mkdir(name.c_str(), 0777) == 0;
    }

private:
    TrustCheck trust_;
};

// The work is done in Evaluate, because it needs the progress link, which Compute does not
// receive; Compute is left empty.
class FilePromptNameFunc : public KFunction {
public:
    FilePromptNameFunc() {
        SetTexts("FilePromptName", "bool FilePromptName(string* title, string* name, bool allowmultiselect)",
                 "Prompts for a file name");
        kind_ = 4;
        SetReturnType<bool>();
        AddParameter(GetRefType<std::string>(), "");
        AddParameter(GetRefType<std::string>(), "", true, true);
        AddParameter(GetType<bool>(), "");
        FileCategories(*this);
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) override {
        const std::string& title = rt::Arg<std::string>(a, 0);
        std::string& name = rt::Arg<std::string>(a, 1);
        const bool multiple = rt::Arg<bool>(a, 2);
        bool& r = rt::Result<bool>(result);
        // The prompt works on a copy, so that a cancelled one leaves the script's 'name' as it
        // was.
        std::string chosen = name;
        progress.ShowProgress(false);
        const bool ok = Questions().PromptFileName(title, chosen, multiple);
        progress.ShowProgress(true);
        if (ok) name = chosen;
        r = ok;
    }
    void Compute(KObject&, ArgumentList&) override {}
};

class GetExeDir : public KFunction {
public:
    GetExeDir() {
        SetTexts("GetExeDir", "string GetExeDir()", "Returns the executable directory");
        SetReturnType<std::string>();
        FileCategories(*this);
    }
    void Compute(KObject& result, ArgumentList&) override {
        // The slash at the end lets a script append a file name directly. GetCurrentDir gives its
        // folder without one.
        rt::Result<std::string>(result) = WithSeparator(platform::ProgramFolder().string());
    }
};

class GetCurrentDir : public KFunction {
public:
    GetCurrentDir() : KFunction("GetCurrentDir", "Returns the current working directory of the session.", 4) {
        SetReturnType<std::string>();
        FileCategories(*this);
    }
    void Compute(KObject& result, ArgumentList&) override {
        std::error_code ec;
        std::string dir = fs::current_path(ec).string();
        // Trailing slashes are cut, but the size test keeps the root "/" from becoming empty. If
        // the current folder cannot be read, the result is an empty string.
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        rt::Result<std::string>(result) = dir;
    }
};

class GetStartupDir : public KFunction {
public:
    GetStartupDir() : KFunction("GetStartupDir", "Returns the startup directory of the session.", 4) {
        SetReturnType<std::string>();
        FileCategories(*this);
    }
    void Compute(KObject& result, ArgumentList&) override {
        rt::Result<std::string>(result) = WithSeparator(platform::StartupFolder().string());
    }
};

class UnzipFunc : public KFunction {
public:
    explicit UnzipFunc(TrustCheck trust)
        : KFunction("Unzip",
                    "Unzip all the files in the zip file 'zipname' to a destination directory 'destdir'", 0),
          trust_(std::move(trust)) {
        SetReturnType<bool>();
        AddParameter(GetRefType<std::string>(), "zipname");
        AddParameter(GetRefType<std::string>(), "destdir");
        FileCategories(*this);
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) override {
        const std::string& zipname = rt::Arg<std::string>(a, 0);
        const std::string& destdir = rt::Arg<std::string>(a, 1);
        bool& r = rt::Result<bool>(result);
        // One question covers the archive and its destination; the single files inside are not
        // asked about here.
        rt::Require(trust_, rt::Action(kStrTrustUnpack, {zipname, destdir}));
        r = UnpackArchive(zipname, destdir, progress);
    }
    void Compute(KObject&, ArgumentList&) override {}

private:
    TrustCheck trust_;
};

class Startprogram : public KFunction {
public:
    explicit Startprogram(TrustCheck trust)
        : KFunction("execute", "Executes a Windows program", 0), trust_(std::move(trust)) {
        SetReturnType<int>();
        AddParameter(GetType<std::string>(), "cmd");
        rt::AddCategories(*this, {kCategoryProgramFlow});
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& cmd = rt::Arg<std::string>(a, 0);
        int& r = rt::Result<int>(result);
        rt::Require(trust_, rt::StartProgramAction(cmd));
        // Split into words and started without a shell; the outcome is not waited for.
        platform::StartCommandLine(cmd);
        // 1 tells that the command was handed over, not that the program ran well.
        r = 1;
    }

private:
    TrustCheck trust_;
};

class Sleep : public KFunction {
public:
    Sleep() : KFunction("sleep", "Suspends the script for a given time (in mseconds)", 0) {
        SetReturnType<int>();
        AddParameter(GetType<int>(), "duration");
        rt::AddCategories(*this, {kCategoryProgramFlow});
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) override {
        const int duration = rt::Arg<int>(a, 0);
        int& r = rt::Result<int>(result);
        // In short steps, so that stopping the calculation ends the pause; a negative time does not pause.
        using Clock = std::chrono::steady_clock;
        // The end is fixed once, so steps that overrun do not add up, and the steady clock ignores
        // changes of the system time. A duration of -5 becomes 0, and the loop ends at its first
        // look at the clock.
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(duration, 0));
        while (progress.KeepGoing()) {
            const Clock::time_point now = Clock::now();
            if (now >= end) break;
            // Taking the smaller of rest and step keeps the pause from running on to a full step:
            // 120 ms are slept as about 50, 50 and 20.
            std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(50)));
        }
        // The result is 0 for a full pause and for one that was stopped.
        r = 0;
    }
    void Compute(KObject&, ArgumentList&) override {}
};

// The order of these calls is the registration order, so a new function should not be put between
// them without thought. The four functions that change the disk each keep their own copy of the
// trust check.
void RegisterFolderFunctions(FunctionTable& t, const TrustCheck& trust) {
    t.Add(std::make_shared<FileGetList>());
    t.Add(std::make_shared<FileGetDirList>());
    t.Add(std::make_shared<FileCopy>(trust));
    t.Add(std::make_shared<FileRename>(trust));
    t.Add(std::make_shared<FileDelete>(trust));
    t.Add(std::make_shared<FileCreateDir>(trust));
}

// "Unzip" has its own register function, so the caller decides where in the table's order it
// comes.
void RegisterUnzipFunction(FunctionTable& t, const TrustCheck& trust) {
    t.Add(std::make_shared<UnzipFunc>(trust));
}

void RegisterSleepFunction(FunctionTable& t) {
    t.Add(std::make_shared<Sleep>());
}

void RegisterExecuteFunction(FunctionTable& t, const TrustCheck& trust) {
    t.Add(std::make_shared<Startprogram>(trust));
}

void RegisterPromptAndExeDirFunctions(FunctionTable& t) {
    t.Add(std::make_shared<FilePromptNameFunc>());
    t.Add(std::make_shared<GetExeDir>());
}

void RegisterFrameFolderFunctions(FunctionTable& t) {
    t.Add(std::make_shared<GetCurrentDir>());
    t.Add(std::make_shared<GetStartupDir>());
}

} // namespace script
