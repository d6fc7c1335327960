// The internet functions: URLs fetched into strings and files, and the FtpSession type with its FTP
// functions.
#include "script/runtime/internet_functions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "foundation/progress_link.h"
#include "foundation/regular_file.h"
#include "resources/string_ids.h"
#include "script/core/error.h"

// Fetches URLs and runs FTP sessions for scripts. Each function declares its signature in its
// constructor with the help of the base InternetFunction and works in Evaluate, where the progress
// link can show status text and stop a transfer. The path is to read the arguments, ask the trust
// check where one is needed, run the platform call, and turn its outcome into a result, an error
// text or a KError. Downloads to disk go through PartFile, and UrlGet's text through
// LineCollector. The FTP functions share the connection in their first argument, which FtpConnect
// has to fill before the others can use it.
FtpPercentReport::FtpPercentReport(std::int64_t size) {
    if (size < 0) return;
    // The bytes that count as one percent. The added 1 keeps the unit from being 0 and the percent
    // below 100: a size of 1000 gives 11, and the last block reports 1000 / 11 = 90.
    unit_ = size / 100 + 1;
    // Step 1 shows each percent once. Step 0 applies when the unit is over 10000, that is for
    // sizes from 1000000 on, and lets the same percent be shown again at each block.
    step_ = 10000 / unit_ >= 1 ? 1 : 0;
    // The first block is always shown.
    last_ = -1 - step_;
}

// Gives the percent to show for the bytes done so far, or -1 when there is nothing new to show.
int FtpPercentReport::After(std::int64_t done) {
    // A known size gives a unit of at least 1, so 0 stands for the unknown size at which the
    // constructor returned early. The test also keeps the division below valid.
    if (unit_ == 0) return -1;
    const std::int64_t percent = done / unit_;
    // After 5 was shown, step 1 holds back another 5 and lets 6 pass, while step 0 lets the second
    // 5 pass too.
    if (percent < last_ + step_) return -1;
    last_ = percent;
    return static_cast<int>(percent);
}

namespace script {

std::ostream& KFtpConnect::PrintValue(std::ostream& os, const void* value) const {
    // A null value prints nothing. The cast is unchecked, so a value that is not null must be a
    // Tvql_internal_ftp.
    if (value) os << static_cast<const Tvql_internal_ftp*>(value)->text;
    return os;
}

void RegisterFtpType() {
    static std::once_flag once;
    // FtpRef comes here for each FTP function that is built, so call_once keeps the type from
    // being registered a second time, also when several threads build functions.
    std::call_once(once,
                   [] { TypeRegistry::Root().Register(std::make_shared<KFtpConnect>(), 2)->Registered(); });
}

namespace {

using platform::Transfer;

// The type is registered before its reference type is asked for, so it does not matter which FTP
// function is built first.
const KType* FtpRef() {
    RegisterFtpType();
    return GetRefType<Tvql_internal_ftp>();
}

// A download's file: written beside its target and put in its place only when complete, so a failed or
// cancelled transfer leaves the old file as it was.
class PartFile {
public:
    explicit PartFile(const std::string& target) : target_(target), temp_(target + ".partXXXXXX") {
        // The rename would put the download in place of a pipe, a device or a folder of that name.
        if (ExistsAsNonRegularFile(target)) return;
        // mkstemp writes the letters it chose over the X's in temp_ itself, so the same string
        // later serves rename and unlink. When this fails, fd_ is negative and IsOpen tells the
        // caller.
        fd_ = ::mkstemp(temp_.data());
        if (fd_ < 0) return;
        created_ = true;
        struct stat old {};
        // mkstemp creates the file for its owner alone, so the permissions are set here: those of
        // the file to be replaced, or else those a newly created file would get.
        if (::stat(target.c_str(), &old) == 0) {
            ::fchmod(fd_, old.st_mode & 07777);
        } else {
            // The umask can be read with this call only by setting it, so it is put back at once.
            // With a umask of 022 the new file gets 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd_, 0666 & ~mask);
        }
    }
    // Runs on each way out of the calling function, a thrown refusal or KError included, and
    // removes the temporary file unless Commit has renamed it.
    ~PartFile() {
        if (fd_ >= 0) ::close(fd_);
        if (created_ && !committed_) ::unlink(temp_.c_str());
    }
    // A copy would close the same descriptor and unlink the same file a second time.
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // write may take fewer bytes than it was given, so the loop goes on with the rest: when 3000
    // of 8000 are taken, 5000 remain. A call interrupted by a signal is repeated.
    bool Write(const char* data, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd_, data, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // Remembered so that the caller can tell a failed write from a failed transfer;
                // the returned false goes back to the transfer as its signal to stop.
                failed_ = true;
                return false;
            }
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }
    bool WriteFailed() const { return failed_; }
    // To be called once, after the last Write, on an open file. When it returns false the target
    // has not been replaced, and the destructor removes the temporary file.
    bool Commit() {
        // The data is forced to disk before the rename, so that the target's name is not given to
        // contents that are still waiting to be written.
        bool ok = ::fsync(fd_) == 0;
        // close stands first in the condition so that it runs even after a failed fsync. fd_ is
        // then set to -1, or the destructor would close it again.
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        if (ok && std::rename(temp_.c_str(), target_.c_str()) == 0) committed_ = true;
        return committed_;
    }

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool created_ = false;
    bool committed_ = false;
    bool failed_ = false;
};

// With 'ftp' set, the session is added here as argument 0, before the subclass adds its own
// parameters, which therefore start at 1. For the URL functions they start at 0.
class InternetFunction : public KFunction {
protected:
    InternetFunction(std::string name, std::string help, int flags, TrustCheck trust, bool ftp)
        : KFunction(std::move(name), std::move(help), flags), trust_(std::move(trust)) {
        if (ftp) {
            rt::AddCategories(*this, {kCategoryInputOutput, kCategoryInternet, kCategoryFTP});
            AddParameter(FtpRef(), "ftp", true, true);
        } else {
            rt::AddCategories(*this, {kCategoryInputOutput, kCategoryInternet});
        }
    }
    // The two flags are opposites: an input text is passed as false and true, a text that the
    // function fills as true and false.
    void Text(const char* name, bool writes = false) {
        AddParameter(GetRefType<std::string>(), name, writes, !writes);
    }
    void Compute(KObject&, ArgumentList&) override {}
    // Returns when the action is allowed and throws when it is refused, so the code after a call
    // runs only with permission.
    void Allow(const std::string& action, const std::string& host = {}) const {
        rt::Require(trust_, action, host);
    }
    // The request in words: the address without its user name and password, so that it shows the host the
    // transfer reaches, not the one an address may dress itself up as ("http://127.0.0.1@localhost/").
    static std::string FetchAction(const std::string& url) {
        return rt::Action(kStrTrustFetchUrl, {platform::UrlShown(url)});
    }
    // What a request is allowed for: its host, or the whole address when it names none.
    static std::string HostOf(const std::string& url) {
        std::string host = platform::UrlHost(url);
        return host.empty() ? url : host;
    }
    // A redirection to another host is a request to that host: it is put to the trust check as a first
    // request there would be, so that a file allowed to reach one host is asked about the next. A refusal
    // is kept and raised once the transfer has ended.
    class OnwardCheck {
    public:
        // The object must live until the transfer has ended, because the callback from Check keeps
        // a pointer to it.
        explicit OnwardCheck(const InternetFunction& f) : f_(f) {}
        platform::RedirectCheck Check() {
            return [this](const std::string& url) {
                // The exception is not let through the transfer code that calls this. It is
                // stored, and false tells the transfer not to follow the redirection.
                try {
                    f_.Allow(FetchAction(url), HostOf(url));
                    return true;
                } catch (...) {
                    refusal_ = std::current_exception();
                    return false;
                }
            };
        }
        // Call this right after the transfer and before looking at its outcome; otherwise a
        // refused redirection would be reported as an ordinary transfer error.
        void RaiseRefusal() const {
            if (refusal_) std::rethrow_exception(refusal_);
        }

    private:
        const InternetFunction& f_;
        std::exception_ptr refusal_;
    };
    // Null when the session holds no connection, which each caller has to test. The session stays
    // the owner, so the pointer must not be kept beyond the call.
    static platform::FtpConnection* Connection(ArgumentList& a) {
        return rt::Arg<Tvql_internal_ftp>(a, 0).connection.get();
    }
    // A refusal answers 0; a failed transfer ends the script with the platform's text.
    static int Answer(const Transfer& t) {
        if (t.Ok()) return 1;
        // A cancelled transfer does not throw either and falls through to 0, like a refusal.
        if (t.outcome == Transfer::Outcome::Failed) throw KError(t.error);
        return 0;
    }

private:
    TrustCheck trust_;
};

// Cuts the bytes into lines as they arrive; every line, the last one too, ends with one LF.
class LineCollector {
public:
    explicit LineCollector(std::string& text) : text_(text) {}
    // Blocks can end in the middle of a line, so the unfinished rest waits in pending_. The block
    // "ab\r\ncd" adds "ab" with an LF to the text and keeps "cd" for the next block or for Finish.
    void Add(const char* data, std::size_t n) {
        const char* end = data + n;
        while (data < end) {
            const auto* lf = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
            pending_.append(data, lf ? lf : end);
            if (!lf) break;
            Flush();
            data = lf + 1;
        }
    }
    // The line that had no line break.
    void Finish() {
        // When the contents ended with an LF nothing is pending, and no empty line is added.
        if (!pending_.empty()) Flush();
    }

private:
    void Flush() {
        // The CR is looked for here and not in Add, because CR and LF can arrive in two different
        // blocks. A CR elsewhere in the line is kept.
        if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
        text_ += pending_;
        text_ += '\n';
        pending_.clear();
    }
    std::string& text_;
    std::string pending_;
};

// What UrlGet holds in memory at most; larger contents go into a file with UrlGetFile.
constexpr std::size_t kUrlGetLimit = std::size_t{100} << 20;

// "<url>: 12 MB received" at each new megabyte of a long transfer.
platform::TransferProgress ReceivedReport(const ProgressLink& progress, const std::string& url) {
    // The counter is shared because the callback can be copied; with a plain captured number each
    // copy would count for itself. The progress link is captured by reference and must outlive the
    // callback.
    auto shown = std::make_shared<std::int64_t>(0);
    return [&progress, url, shown](std::int64_t done, std::int64_t) {
        // The shift divides by 1048576, so 3500000 bytes give 3. Before the first full megabyte
        // nothing is shown.
        const std::int64_t megabytes = done >> 20;
        if (megabytes <= *shown) return;
        *shown = megabytes;
        progress.SetStatusText(url + ": " + std::to_string(megabytes) + " MB received");
    };
}

// Returns the contents as text with LF line ends. A failed transfer is described in 'error', while
// a refused permission is thrown.
class url_get : public InternetFunction {
public:
    explicit url_get(TrustCheck trust)
        : InternetFunction("UrlGet", "Downloads the contents of a URL as a string", 0, std::move(trust),
                           false) {
        SetReturnType<std::string>();
        Text("URL");
        Text("error", true);
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) override {
        const std::string& url = rt::Arg<std::string>(a, 0);
        std::string& error = rt::Arg<std::string>(a, 1);
        std::string& r = rt::Result<std::string>(result);
        // Both texts are emptied first, so that nothing from an earlier call is taken for the
        // outcome of this one.
        error.clear();
        r.clear();
        Allow(FetchAction(url), HostOf(url));
        LineCollector lines(r);
        std::size_t received = 0;
        bool tooLarge = false;
        OnwardCheck onward(*this);
        const Transfer t = platform::FetchUrl(
            url,
            [&](const char* data, std::size_t n) {
                // The raw bytes are counted before the block is added, so the block that goes over
                // 104857600 is dropped whole. Returning false ends the transfer, and tooLarge
                // tells this ending from other failures.
                received += n;
                if (received > kUrlGetLimit) {
                    tooLarge = true;
                    return false;
                }
                lines.Add(data, n);
                return true;
            },
            [&progress] { return progress.KeepGoing(); }, ReceivedReport(progress, url), onward.Check());
        onward.RaiseRefusal();
        // The lines read before a failure stay.
        if (tooLarge)
            error = "The contents of " + url + " are larger than " + std::to_string(kUrlGetLimit >> 20) +
                    " MB; UrlGetFile downloads them into a file.";
        else if (t.Ok())
            lines.Finish();
        else
            error = t.error;
    }
};

// Works like UrlGet but writes the bytes unchanged, without touching line breaks, and has no size
// limit of its own.
class url_getfile : public InternetFunction {
public:
    explicit url_getfile(TrustCheck trust)
        : InternetFunction("UrlGetFile", "Downloads the contents of a URL in a local file", 0,
                           std::move(trust), false) {
        SetReturnType<int>();
        Text("URL");
        Text("destfilename");
        Text("error", true);
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) override {
        const std::string& url = rt::Arg<std::string>(a, 0);
        const std::string& dest = rt::Arg<std::string>(a, 1);
        std::string& error = rt::Arg<std::string>(a, 2);
        int& r = rt::Result<int>(result);
        error.clear();
        Allow(FetchAction(url), HostOf(url));
        // The address and the local file are two separate questions, and both come before PartFile
        // creates anything on disk.
        Allow(rt::WriteFileAction(dest));
        PartFile file(dest);
        if (!file.IsOpen()) {
            error = "Unable to create file '" + dest + "'";
            return;
        }
        OnwardCheck onward(*this);
        const Transfer t = platform::FetchUrl(
            url, [&file](const char* data, std::size_t n) { return file.Write(data, n); },
            [&progress] { return progress.KeepGoing(); }, ReceivedReport(progress, url), onward.Check());
        // If this throws, the destructor of 'file' removes what had been downloaded and the old
        // file stays.
        onward.RaiseRefusal();
        // Tested before the transfer's own outcome: a failed write ends the transfer too, and the
        // transfer's error text would hide the real cause.
        if (file.WriteFailed()) {
            error = "Unable to write file '" + dest + "'";
            r = 0;
            return;
        }
        if (!t.Ok()) {
            error = t.error;
            r = 0;
            return;
        }
        // A complete download can still fail here, for example when the disk is full at the fsync
        // or the rename is not permitted.
        if (!file.Commit()) {
            error = "Unable to create file '" + dest + "'";
            r = 0;
            return;
        }
        r = 1;
    }
};

// Opens a connection and stores it in the session passed as argument 0, where the other FTP
// functions find it.
class ftp_openconnection : public InternetFunction {
public:
    explicit ftp_openconnection(TrustCheck trust)
        : InternetFunction("FtpConnect", "Establishes an FTP connection", 0, std::move(trust), true) {
        SetReturnType<int>();
        Text("address");
        Text("login");
        Text("password");
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) override {
        const std::string& address = rt::Arg<std::string>(a, 1);
        progress.SetStatusText("Connectting to" + address);
        Tvql_internal_ftp& ftp = rt::Arg<Tvql_internal_ftp>(a, 0);
        const std::string& login = rt::Arg<std::string>(a, 2);
        const std::string& password = rt::Arg<std::string>(a, 3);
        int& r = rt::Result<int>(result);
        Allow(rt::Action(kStrTrustConnectFtp, {address}), HostOf("ftp://" + address));
        // The old connection is given up before the new one is tried, so after a failed attempt
        // the session has none.
        ftp.connection.reset();
        Transfer t;
        ftp.connection = platform::FtpConnection::Open(address, login, password, t);
        progress.SetStatusText("");
        // The status text was cleared just before, as it would otherwise stay on display after the
        // throw.
        if (!ftp.connection) throw KError(t.error);
        r = 1;
    }
};

class ftp_directory : public InternetFunction {
public:
    explicit ftp_directory(TrustCheck trust)
        : InternetFunction("FtpChangeDir", "Changes directory on the FTP site", 0, std::move(trust), true) {
        SetReturnType<int>();
        Text("dir");
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink&) override {
        platform::FtpConnection* c = Connection(a);
        const std::string& dir = rt::Arg<std::string>(a, 1);
        int& r = rt::Result<int>(result);
        // A missing connection and a refusal by the server both give 0, while a failed transfer
        // throws in Answer.
        r = c ? Answer(c->ChangeDirectory(dir)) : 0;
    }
};

class Ftp_Getdirectory : public InternetFunction {
public:
    explicit Ftp_Getdirectory(TrustCheck trust)
        : InternetFunction("FtpGetCurrDir", "Get current directory on the FTP site", 0, std::move(trust),
                           true) {
        SetReturnType<std::string>();
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink&) override {
        platform::FtpConnection* c = Connection(a);
        // A session without a connection gives an empty string, not an error.
        rt::Result<std::string>(result) = c ? c->CurrentDirectory() : std::string();
    }
};

class ftp_getfile : public InternetFunction {
public:
    explicit ftp_getfile(TrustCheck trust)
        : InternetFunction("FtpGetFile", "Downloads a file from the FTP site into the destination file", 0,
                           std::move(trust), true) {
        SetReturnType<int>();
        Text("filename");
        Text("destination");
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) override {
        platform::FtpConnection* c = Connection(a);
        const std::string& file = rt::Arg<std::string>(a, 1);
        const std::string& dest = rt::Arg<std::string>(a, 2);
        int& r = rt::Result<int>(result);
        // Tested before the trust check, so that no permission is asked for a download that cannot
        // take place.
        if (!c) {
            r = 0;
            return;
        }
        Allow(rt::WriteFileAction(dest));
        PartFile local(dest);
        if (!local.IsOpen()) throw KError("Unable to create file" + dest);
        progress.SetStatusText("Opening " + file);
        std::unique_ptr<FtpPercentReport> report;
        const Transfer t = c->Download(
            file, [&local](const char* data, std::size_t n) { return local.Write(data, n); },
            [&](std::int64_t done, std::int64_t size) {
                // The report is made at the first progress call, because that call is the first to
                // bring the remote file's size.
                if (!report) report = std::make_unique<FtpPercentReport>(size);
                const int percent = report->After(done);
                if (percent >= 0)
                    progress.SetStatusText(file + ": " + std::to_string(percent) + " % transferred...");
            },
            [&progress] { return progress.KeepGoing(); });
        // A failed write breaks off the transfer, so it has to be recognised before the switch
        // takes the outcome for something else.
        if (local.WriteFailed()) throw KError("Unable to create file" + dest);
        // Answer would not do here: a finished download still has to be committed, and a refusal
        // raises an error instead of giving 0. Unless the commit succeeds, 'local' removes its
        // temporary file on the way out.
        switch (t.outcome) {
        case Transfer::Outcome::Done:
            if (!local.Commit()) throw KError("Unable to create file" + dest);
            r = 1;
            return;
        case Transfer::Outcome::Cancelled:
            r = 0;
            return;
        case Transfer::Outcome::Refused:
            throw KError("Unable to open remote file " + file);
        case Transfer::Outcome::Failed:
            throw KError(t.error);
        }
    }
};

class ftp_putfile : public InternetFunction {
public:
    explicit ftp_putfile(TrustCheck trust)
        : InternetFunction("FtpPutFile", "Uploads a file to the FTP site into the destination file", 2,
                           std::move(trust), true) {
        SetReturnType<int>();
        Text("filename");
        Text("destination");
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink&) override {
        platform::FtpConnection* c = Connection(a);
        const std::string& file = rt::Arg<std::string>(a, 1);
        const std::string& dest = rt::Arg<std::string>(a, 2);
        int& r = rt::Result<int>(result);
        if (!c) {
            r = 0;
            return;
        }
        // The question names both the local file and its remote destination, and is asked only
        // once a connection is known to exist.
        Allow(rt::Action(kStrTrustUploadFtp, {file, dest}));
        r = Answer(c->Upload(file, dest));
    }
};

class ftp_delfile : public InternetFunction {
public:
    explicit ftp_delfile(TrustCheck trust)
        : InternetFunction("FtpDelFile", "Deletes a file from the FTP site", 2, std::move(trust), true) {
        SetReturnType<int>();
        Text("filename");
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink&) override {
        platform::FtpConnection* c = Connection(a);
        const std::string& file = rt::Arg<std::string>(a, 1);
        int& r = rt::Result<int>(result);
        if (!c) {
            r = 0;
            return;
        }
        Allow(rt::Action(kStrTrustDeleteFtp, {file}));
        // The result is 1 for a deleted file and 0 when the server refuses; a failed transfer ends
        // the script.
        r = Answer(c->Delete(file));
    }
};

class ftp_closeconnection : public InternetFunction {
public:
    explicit ftp_closeconnection(TrustCheck trust)
        : InternetFunction("FtpClose", "Closes the FTP connection", 2, std::move(trust), true) {
        SetReturnType<int>();
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink&) override {
        Tvql_internal_ftp& ftp = rt::Arg<Tvql_internal_ftp>(a, 0);
        rt::Result<int>(result);
        // Destroys the connection, or does nothing if there is none. The session itself stays
        // usable for another FtpConnect, and until then the other functions find null.
        ftp.connection.reset();
    }
};

class ftp_lookupfiles : public InternetFunction {
public:
    explicit ftp_lookupfiles(TrustCheck trust)
        : InternetFunction("FtpFindFiles", "Returns a tab-delimited string containing the file name(s) found",
                           2, std::move(trust), true) {
        SetReturnType<std::string>();
        AddParameter(GetType<std::string>(), "wildcard");
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink&) override {
        platform::FtpConnection* c = Connection(a);
        const std::string& wildcard = rt::Arg<std::string>(a, 1);
        std::string& r = rt::Result<std::string>(result);
        r.clear();
        // The result was emptied before this test, so a session without a connection gives an
        // empty list.
        if (!c) return;
        std::vector<std::string> names;
        c->FindFiles(wildcard, names);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The TAB goes before each name but the first, so a single name stands alone and the
            // list has no TAB at its end.
            if (i) r += '\t';
            r += names[i];
        }
    }
};

} // namespace

// Building the first FTP function also registers the FTP type, so no separate call is needed
// before this one. Each object keeps its own copy of the trust check.
void RegisterInternetFunctions(FunctionTable& t, const TrustCheck& trust) {
    t.Add(std::make_shared<url_get>(trust));
    t.Add(std::make_shared<url_getfile>(trust));
    t.Add(std::make_shared<ftp_openconnection>(trust));
    t.Add(std::make_shared<ftp_directory>(trust));
    t.Add(std::make_shared<ftp_putfile>(trust));
    t.Add(std::make_shared<ftp_delfile>(trust));
    t.Add(std::make_shared<ftp_closeconnection>(trust));
    t.Add(std::make_shared<ftp_lookupfiles>(trust));
    t.Add(std::make_shared<ftp_getfile>(trust));
    t.Add(std::make_shared<Ftp_Getdirectory>(trust));
}

} // namespace script
