// Script functions that talk to the person and the desktop: status text, message and report windows, the
// clipboard, a temporary store of strings, registry values and mail.
#include "script/runtime/message_functions.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "foundation/arg_string.h"
#include "foundation/clipboard.h"
#include "foundation/progress_link.h"
#include "foundation/question.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/runtime/mail_link.h"

namespace script {

namespace {

// Function objects here unpack their arguments with rt::Arg, do the work and, where they have an
// answer, write it through rt::Result; the Register functions at the end put them into a
// FunctionTable. Three pieces of shared state sit behind them, each with its own mutex: the string
// map, the installed mail sender and the registry file. Functions that need the progress link work
// in Evaluate and leave Compute empty, while the others work in Compute. Saving a registry value
// and sending mail pass a trust check before they act. Text bound for the clipboard or the
// registry file ends at its first NUL.
std::mutex& StoreMutex() {
    static std::mutex m;
    return m;
}
// Callers hold StoreMutex for as long as they use the returned reference or an iterator into it.
// The map is built on first use, so it does not depend on the order in which globals are set up.
std::map<std::string, std::string>& Store() {
    static std::map<std::string, std::string> store;
    return store;
}

// Guards the sender returned by Sender(); both functions that touch it take this lock first.
std::mutex mailMutex;
MailSender& Sender() {
    static MailSender sender;
    return sender;
}

// Cuts a string at its first NUL, since a std::string may hold more behind one: the five bytes
// "ab", NUL, "cd" become "ab". Text without a NUL comes back unchanged.
std::string UpToNul(const std::string& text) {
    return std::string(text.c_str(), std::strlen(text.c_str()));
}

// The registry file is read and written whole for every call; one call at a time.
std::mutex registryMutex;
// RegistryRead asks with a buffer of this many bytes, terminator included.
constexpr std::size_t kRegistryBuffer = 1999;

// Checks the root and gives it one spelling, so that "LOCAL_MACHINE" and "Local_Machine" both lead
// to the section prefix "local_machine". A word outside the list throws, which also covers an
// empty root.
std::string RootWord(const std::string& root) {
    std::string lower;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 may become.
    for (char c : root)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (const char* word : {"classes_root", "current_user", "local_machine", "users", "current_config"})
        if (lower == word) return lower;
    throw KError("Invalid registry root key");
}

std::filesystem::path RegistryFile() {
    return platform::ConfigFolder() / "registry.ini";
}

// The value without a name is the key's default value.
std::string ValueName(const std::string& name) {
    // Both the write and the lookup go through this, so an empty name finds what an empty name
    // stored. A value literally named "@" shares that same entry.
    return name.empty() ? "@" : name;
}

void MiscCategories(KFunction& f) {
    rt::AddCategories(f, {kCategoryInputOutput, kCategoryMiscellanous});
}

} // namespace

// Storing under a name already in use replaces the old contents, so the map grows only with new
// names.
void TempStorePut(const std::string& name, const std::string& contents) {
    std::lock_guard lock(StoreMutex());
    Store()[name] = contents;
}

// Returns a copy made under the lock, so a later Put cannot change it. An unknown name gives an
// empty string, which a caller cannot tell from a stored empty string; find is used because
// operator[] would add the name.
std::string TempStoreGet(const std::string& name) {
    std::lock_guard lock(StoreMutex());
    const auto it = Store().find(name);
    return it == Store().end() ? std::string() : it->second;
}

std::size_t TempStoreSize() {
    std::lock_guard lock(StoreMutex());
    return Store().size();
}

bool RegistryWrite(const std::string& root, const std::string& key, const std::string& name,
                   const std::string& value) {
    // RootWord runs before the lock and before the file is touched, so a bad root throws with
    // nothing changed. Root "CURRENT_USER" with key "Software\Demo" gives the section
    // "current_user\Software\Demo"; the key keeps its letter case.
    const std::string section = RootWord(root) + "\\" + key;
    // The lock must be held before the profile is made. Otherwise two writers could load the same
    // old contents, and the later save would drop the other's value.
    std::lock_guard lock(registryMutex);
    // The profile reads the file when made; one it cannot read is not saved over, so the write fails.
    platform::Profile p(RegistryFile());
    return p.WriteProfileString(section, ValueName(name), UpToNul(value));
}

bool RegistryLookup(const std::string& root, const std::string& key, const std::string& name,
                    std::string& value) {
    // Cleared first, so the caller's string is empty on each failing path, a throw for a bad root
    // included. As a result, `value` must not be the same string as root, key or name.
    value.clear();
    const std::string section = RootWord(root) + "\\" + key;
    std::lock_guard lock(registryMutex);
    const platform::Profile p(RegistryFile());
    // Asking for presence first keeps a missing value (false) apart from one that is stored but
    // empty (true).
    if (!p.HasValue(section, ValueName(name))) return false;
    const std::string data = UpToNul(p.GetProfileString(section, ValueName(name)));
    // The extra one counts the terminator: 1998 bytes of data still fit, 1999 do not. Data that is
    // too long is refused whole and never returned shortened.
    if (data.size() + 1 > kRegistryBuffer) return false;
    value = data;
    return true;
}

// After the swap the parameter holds the sender that was installed before, and that is what goes
// back, so a caller can put it back later. An empty MailSender uninstalls the current one.
MailSender InstallMailSender(MailSender sender) {
    std::lock_guard lock(mailMutex);
    std::swap(Sender(), sender);
    return sender;
}

// Hands out a copy, so the lock is released before the mail is sent and a slow server does not
// block InstallMailSender.
MailSender InstalledMailSender() {
    std::lock_guard lock(mailMutex);
    return Sender();
}

// Registered as "setbusy". The text goes straight to the progress link, so the work has to be in
// Evaluate, which is given that link.
class Message : public KFunction {
public:
    Message() {
        SetTexts("setbusy", "setbusy(string status)", "Shows a busy dialog box (use empty string to remove)");
        kind_ = 4;
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "");
        rt::AddCategories(*this, {kCategoryProgramFlow});
    }
    void Evaluate(KObject&, ArgumentList& a, const ProgressLink& progress) override {
        const std::string& status = rt::Arg<std::string>(a, 0);
        progress.SetStatusText(status);
    }
    void Compute(KObject&, ArgumentList&) override {}
};

class ShowMessageFunc : public KFunction {
public:
    ShowMessageFunc() {
        SetTexts("message", "message(string st)", "Displays the string 'st' as a message");
        kind_ = 4;
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "");
        rt::AddCategories(*this, {kCategoryProgramFlow});
    }
    void Evaluate(KObject&, ArgumentList& a, const ProgressLink& progress) override {
        const std::string& st = rt::Arg<std::string>(a, 0);
        // The progress window is hidden before the question is put and comes back once Ask has
        // returned.
        progress.ShowProgress(false);
        Questions().Ask(st, message_box::Ok);
        progress.ShowProgress(true);
    }
    void Compute(KObject&, ArgumentList&) override {}
};

// Takes title, text and link in the order of the parameters and returns the bool that
// Questions().ShowReport answers. The progress window is hidden while the report is up.
class ShowReport : public KFunction {
public:
    ShowReport() : KFunction("ShowReport", "Show a report with 'text' and weblink 'link'.", 4) {
        SetReturnType<bool>();
        AddParameter(GetRefType<std::string>(), "title");
        AddParameter(GetRefType<std::string>(), "text");
        AddParameter(GetRefType<std::string>(), "link");
        rt::AddCategories(*this, {kCategoryInputOutput, kCategoryGeneral});
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) override {
        const std::string& title = rt::Arg<std::string>(a, 0);
        const std::string& text = rt::Arg<std::string>(a, 1);
        const std::string& link = rt::Arg<std::string>(a, 2);
        bool& r = rt::Result<bool>(result);
        progress.ShowProgress(false);
        r = Questions().ShowReport(title, text, link);
        progress.ShowProgress(true);
    }
    void Compute(KObject&, ArgumentList&) override {}
};

class CopyClipBoard : public KFunction {
public:
    CopyClipBoard() : KFunction("CopyClipBoard", "copies the string 'st' to the clipboard", 0) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "st");
        MiscCategories(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& st = rt::Arg<std::string>(a, 0);
        int& r = rt::Result<int>(result);
        ClipboardTarget* clipboard = Clipboard();
        // Having no clipboard target is an error that stops the call, whereas a SetText that fails
        // is reported to the script as 0.
        if (!clipboard)
            throw KError("Unable to copy to the clipboard: the program is not running from a parent window");
        r = clipboard->SetText(UpToNul(st)) ? 1 : 0;
    }
};

class PasteClipBoard : public KFunction {
public:
    PasteClipBoard() : KFunction("PasteClipBoard", "Paste the clipboard contents to the string 'st'", 0) {
        SetReturnType<int>();
        // Flagged true, false like the other string parameter in this group that the function
        // writes to, "value" of RegistryRead.
        AddParameter(GetRefType<std::string>(), "st", true, false);
        MiscCategories(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        std::string& st = rt::Arg<std::string>(a, 0);
        int& r = rt::Result<int>(result);
        ClipboardTarget* clipboard = Clipboard();
        if (!clipboard)
            throw KError(
                "Unable to paste from the clipboard: the program is not running from a parent window");
        const std::optional<std::string> text = clipboard->Text();
        // The result is 0 before the early return, so a clipboard without text gives 0 and leaves
        // the script's variable as it was. Only a successful paste overwrites it and answers 1.
        r = 0;
        if (!text) return;
        st = UpToNul(*text);
        r = 1;
    }
};

// Known to scripts as "TempStore". It answers 1 once TempStorePut has returned, also when it
// replaced an older string.
class Local_store : public KFunction {
public:
    Local_store() : KFunction("TempStore", "Temporarily stores a string", 0) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "name");
        AddParameter(GetRefType<std::string>(), "contents");
        MiscCategories(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& name = rt::Arg<std::string>(a, 0);
        const std::string& contents = rt::Arg<std::string>(a, 1);
        int& r = rt::Result<int>(result);
        TempStorePut(name, contents);
        r = 1;
    }
};

// Known to scripts as "TempRecall", the reading side of "TempStore". Recalling does not remove the
// string, so it can be read again.
class Local_recall : public KFunction {
public:
    Local_recall() : KFunction("TempRecall", "Recalls a temporarily stored string", 0) {
        SetReturnType<std::string>();
        AddParameter(GetRefType<std::string>(), "name");
        MiscCategories(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& name = rt::Arg<std::string>(a, 0);
        rt::Result<std::string>(result) = TempStoreGet(name);
    }
};

class Registry_save : public KFunction {
public:
    explicit Registry_save(TrustCheck trust)
        : KFunction("RegistrySave", "Saves a registry key (root='LOCAL_MACHINE' or 'CURRENT_USER')", 2),
          trust_(std::move(trust)) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "root");
        AddParameter(GetRefType<std::string>(), "key");
        AddParameter(GetRefType<std::string>(), "valuename");
        AddParameter(GetType<std::string>(), "value");
        MiscCategories(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& root = rt::Arg<std::string>(a, 0);
        const std::string& key = rt::Arg<std::string>(a, 1);
        const std::string& name = rt::Arg<std::string>(a, 2);
        const std::string& value = rt::Arg<std::string>(a, 3);
        int& r = rt::Result<int>(result);
        // Called only for its throw: a misspelt root fails here, before the trust check is
        // reached. RegistryWrite works out the word again for itself.
        RootWord(root);
        // The action shows the path as the script wrote it, for example
        // "CURRENT_USER\Software\Demo\Path", not the lower-case section name. It has to come
        // before the write.
        rt::Require(trust_, rt::Action(kStrTrustRegistryValue, {root + "\\" + key + "\\" + name}));
        r = RegistryWrite(root, key, name, value) ? 1 : 0;
    }

private:
    TrustCheck trust_;
};

class Registry_read : public KFunction {
public:
    Registry_read()
        : KFunction("RegistryRead", "Reads a registry key (root='LOCAL_MACHINE' or 'CURRENT_USER')", 0) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "root");
        AddParameter(GetRefType<std::string>(), "key");
        AddParameter(GetRefType<std::string>(), "valuename");
        AddParameter(GetRefType<std::string>(), "value", true, false);
        MiscCategories(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& root = rt::Arg<std::string>(a, 0);
        const std::string& key = rt::Arg<std::string>(a, 1);
        const std::string& name = rt::Arg<std::string>(a, 2);
        std::string& value = rt::Arg<std::string>(a, 3);
        int& r = rt::Result<int>(result);
        // The lookup fills a local string because a script may pass one variable both as an input
        // and as "value". RegistryLookup clears its output first, which would wipe such an input
        // before it was used.
        std::string read;
        const bool ok = RegistryLookup(root, key, name, read);
        value = read;
        r = ok ? 1 : 0;
    }
};

class FileSendMail : public KFunction {
public:
    explicit FileSendMail(TrustCheck trust)
        : KFunction("SendMail", "Automatically sends an email", 2), trust_(std::move(trust)) {
        SetReturnType<int>();
        for (const char* name : {"SMTP", "domain", "sender", "receiver", "title", "contents"})
            AddParameter(GetRefType<std::string>(), name);
        MiscCategories(*this);
    }
    void Compute(KObject&, ArgumentList&) override {}
    // A silent server is waited for only while the calculation goes on.
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) override {
        const std::string& server = rt::Arg<std::string>(a, 0);
        const std::string& domain = rt::Arg<std::string>(a, 1);
        const std::string& sender = rt::Arg<std::string>(a, 2);
        const std::string& receiver = rt::Arg<std::string>(a, 3);
        const std::string& title = rt::Arg<std::string>(a, 4);
        const std::string& contents = rt::Arg<std::string>(a, 5);
        int& r = rt::Result<int>(result);
        // The check names receiver and server and comes before the sender is fetched, so it also
        // runs when no sender is installed.
        rt::Require(trust_, rt::Action(kStrTrustSendMail, {receiver, server}));
        const MailSender send = InstalledMailSender();
        if (!send) throw KError(LoadResString(kStrNoMailSender));
        std::string error;
        // The sender gets a callback onto progress.KeepGoing() that it can poll while it waits.
        // The callback refers to `progress`, so it is valid only during this call and must not be
        // kept.
        const int sent =
            send(server, domain, sender, receiver, title, contents, error, [&] { return progress.KeepGoing(); });
        // An error text outranks the returned number: it becomes a KError and the result is not
        // set. Without one, the sender's number goes to the script unchanged.
        if (!error.empty()) throw KError(error);
        r = sent;
    }

private:
    TrustCheck trust_;
};

// Kept apart from the other groups so that the caller can place "setbusy" in the table on its own.
void RegisterBusyFunction(FunctionTable& t) {
    t.Add(std::make_shared<Message>());
}

// Only the mail and registry-saving functions receive the trust check, and each keeps its own copy
// of it. The order of the Add calls is the order in the table.
void RegisterDesktopFunctions(FunctionTable& t, const TrustCheck& trust) {
    t.Add(std::make_shared<FileSendMail>(trust));
    t.Add(std::make_shared<CopyClipBoard>());
    t.Add(std::make_shared<PasteClipBoard>());
    t.Add(std::make_shared<Local_store>());
    t.Add(std::make_shared<Local_recall>());
    t.Add(std::make_shared<Registry_save>(trust));
    t.Add(std::make_shared<Registry_read>());
}

void RegisterReportAndMessageFunctions(FunctionTable& t) {
    t.Add(std::make_shared<ShowReport>());
    t.Add(std::make_shared<ShowMessageFunc>());
}

} // namespace script
