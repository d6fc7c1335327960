// Internet transfers over libcurl: fetching a URL as a stream, and an FTP connection with a remote current
// folder.
#include "platform/internet.h"

#include <curl/curl.h>
#include <fnmatch.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

namespace {

// libcurl's global set-up has to come before the first easy handle. The once flag lets FetchUrl
// and FtpConnection::Open both ask for it from different threads: the first caller runs it, and
// the others wait until it has finished.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A transfer that stalls this long below one byte a second is given up.
constexpr long kStallSeconds = 600;
// Covers only the setting up of a connection; once data is due, the stall limit above takes over.
constexpr long kConnectSeconds = 60;

// What the curl callbacks share during one call. The pointers are borrowed from the caller, who
// must keep the functions alive until the transfer ends. Both a null pointer and an empty function
// mean "not wanted", so the callbacks test for each.
struct Callbacks {
    const TransferSink* sink = nullptr;
    const KeepGoing* keepGoing = nullptr;
    const TransferProgress* progress = nullptr;
    CURL* curl = nullptr;
    std::int64_t done = 0;
    // Tells Outcome that the caller ended the transfer; curl's own code would only report an
    // aborted callback or a failed write.
    bool stopped = false;
    // The Content-Length of the last response when it is no number that fits (curl then takes none).
    std::string badLength;
    // The status of the last response, and whether it named a place to go on to: the body of such a
    // redirection is no part of the document.
    int status = 0;
    bool location = false;
    // Both parts are needed: a 304 without a Location leads nowhere and counts as the final
    // response, and a Location sent with a 201 is no redirection.
    bool Redirecting() const { return status / 100 == 3 && location; }
};

// Tests whether the line begins with the name. Only the line is lowered, so the name must be given
// in lower case: "Location: /a" matches "location:".
bool HeaderIs(const std::string& line, const char* name) {
    const std::size_t length = std::strlen(name);
    if (line.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
    return true;
}

// Watches the response headers for a Content-Length that curl would drop as unreadable: a body cut short
// would then pass for complete.
size_t ReadHeader(char* data, size_t size, size_t count, void* context) {
    auto* c = static_cast<Callbacks*>(context);
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after a redirect or a 100 Continue) starts afresh.
        c->badLength.clear();
        c->location = false;
        const std::size_t blank = line.find(' ');
        c->status = 0;
        // Reads the digits after the first blank: "HTTP/1.1 302 Found" gives 302, and "HTTP/2 200"
        // gives 200. If no number follows, the status stays 0, which is no redirection.
        if (blank != std::string::npos)
            std::from_chars(line.data() + blank + 1, line.data() + line.size(), c->status);
        return n;
    }
    if (HeaderIs(line, "location:")) c->location = true;
    static constexpr char kName[] = "content-length:";
    constexpr size_t kNameLength = sizeof kName - 1;
    if (!HeaderIs(line, kName)) return n;
    size_t from = kNameLength;
    while (from < line.size() && (line[from] == ' ' || line[from] == '\t'))
        ++from;
    const std::string value = line.substr(from);
    std::int64_t parsed = 0;
    const char* end = value.data() + value.size();
    const auto [at, ec] = std::from_chars(value.data(), end, parsed);
    // The whole value must be one non-negative number within 64 bits. "12x" stops before the end,
    // "-5" is negative and a number of thirty digits overflows; each is kept as text for Outcome
    // to report.
    if (value.empty() || ec != std::errc() || at != end || parsed < 0) c->badLength = value;
    return n;
}

size_t WriteBody(char* data, size_t size, size_t count, void* context) {
    auto* c = static_cast<Callbacks*>(context);
    const size_t n = size * count;
    // Returning the full count swallows a redirection's body and lets the transfer finish
    // normally, so the sink and the byte count see only the document at the end of the chain.
    if (c->Redirecting()) return n;
    // The keep-going test comes first, so that after a "no" the sink gets no further bytes. Bytes
    // are counted below only once the sink has taken them.
    if ((c->keepGoing && *c->keepGoing && !(*c->keepGoing)()) ||
        (c->sink && *c->sink && !(*c->sink)(data, n))) {
        c->stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    c->done += static_cast<std::int64_t>(n);
    if (c->progress && *c->progress) {
        // Asked anew for each piece, because the length is known only after the headers have come;
        // it stays -1 when none was announced.
        curl_off_t length = -1;
        curl_easy_getinfo(c->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        (*c->progress)(c->done, length);
    }
    return n;
}

// Curl calls this regularly even when no bytes arrive, so a caller can cancel during a connect or
// a stall, when WriteBody is not reached. A result other than 0 aborts the transfer.
int Progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* c = static_cast<Callbacks*>(context);
    if (c->keepGoing && *c->keepGoing && !(*c->keepGoing)()) {
        c->stopped = true;
        return 1;
    }
    return 0;
}

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Turns curl's result into a Transfer. It must run before the handle is reset or cleaned up, since
// it reads the announced length from the handle and the message from the caller's error buffer.
Transfer Outcome(CURL* curl, CURLcode rc, const char* detail, const Callbacks& c) {
    Transfer t;
    curl_off_t size = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    t.size = size;
    // Comes before the plain success below: curl reports success here because it had no length to
    // compare the body with. The bytes have already gone to the sink by then, so a caller must
    // look at the outcome before using them.
    if (rc == CURLE_OK && !c.badLength.empty()) {
        t.outcome = Transfer::Outcome::Failed;
        t.error = "The server announced the length \"" + c.badLength.substr(0, 40) +
                  "\", which is no length: the transfer cannot be checked for completeness.";
        return t;
    }
    if (rc == CURLE_OK) return t;
    t.error = detail && *detail ? detail : curl_easy_strerror(rc);
    // Checked before the code is sorted, so that a cancelled transfer is not taken for a failed
    // one.
    if (c.stopped) {
        t.outcome = Transfer::Outcome::Cancelled;
        t.error = "The transfer was cancelled.";
        return t;
    }
    // These codes mean that the connection worked but this request was turned down, so another
    // request may still succeed. A denied login is not among them and falls to Failed, as do
    // time-outs and short transfers.
    switch (rc) {
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_READ_ERROR:
        t.outcome = Transfer::Outcome::Refused;
        break;
    default:
        t.outcome = Transfer::Outcome::Failed;
        break;
    }
    return t;
}

// Call this after any reset and before the options of the single request, which may replace what
// is set here, as ChangeDirectory does with the write function. The error buffer and the callbacks
// struct must outlive the transfer, as curl keeps only their addresses.
void CommonOptions(CURL* curl, char* errorBuffer, Callbacks& c) {
    // Without this, curl may use signals for its time-outs, which does not work in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &c);
    // Curl calls the progress function only when this is switched off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &c);
    c.curl = curl;
}

// An FTP command is one line, so a break within a name would end the command early and make the
// rest a second one. The public methods test their remote names with this before they send
// anything.
bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

Transfer RefusedName(const std::string& name) {
    Transfer t;
    t.outcome = Transfer::Outcome::Refused;
    t.error = "The name \"" + name + "\" holds a line break.";
    return t;
}

// A host name, an IPv4 address or a bracketed IPv6 address, with an optional port: nothing that could
// carry credentials, a path or a query into the URL.
bool IsServerAddress(const std::string& a) {
    if (a.empty()) return false;
    for (char ch : a) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                        ch == '.' || ch == '-' || ch == ':' || ch == '[' || ch == ']' || ch == '_';
        if (!ok) return false;
    }
    return true;
}

} // namespace

std::string UrlHost(const std::string& url) {
    std::string host;
    CURLU* u = curl_url();
    char* part = nullptr;
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
        host = part;
        for (char& ch : host)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    curl_free(part);
    curl_url_cleanup(u);
    return host;
}

std::string UrlShown(const std::string& url) {
    std::string shown = url;
    CURLU* u = curl_url();
    char* whole = nullptr;
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_OPTIONS, nullptr, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &whole, 0) == CURLUE_OK && whole)
        shown = whole;
    curl_free(whole);
    curl_url_cleanup(u);
    return shown;
}

namespace {

bool IsWebAddress(const std::string& url) {
    const auto starts = [&](const char* scheme) {
        const std::size_t n = std::strlen(scheme);
        if (url.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

constexpr int kMaxRedirections = 10;

} // namespace

// Runs one request per turn of the loop on a single handle, so that curl can reuse an open
// connection. Each break leaves the final result in t and leads to the shared clean-up below it.
Transfer FetchUrl(const std::string& url, const TransferSink& sink, const KeepGoing& keepGoing,
                  const TransferProgress& progress, const RedirectCheck& redirect) {
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) return {Transfer::Outcome::Failed, "The internet library could not start.", -1};
    char detail[CURL_ERROR_SIZE] = {};
    Callbacks c;
    c.sink = &sink;
    c.keepGoing = &keepGoing;
    c.progress = &progress;
    CommonOptions(curl, detail, c);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ReadHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &c);
    // Curl may know further schemes, such as file; this list keeps a URL from reaching them.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
    // Redirections are followed here, one at a time, so that one to another host can be put to the
    // caller like a first request to that host.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // An error page is no document.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Always from the server, never from a cache on the way.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    // Curl does not copy the list, so it is freed only after the last request has run.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    std::string current = url;
    Transfer t;
    for (int followed = 0;; ++followed) {
        curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
        // A response over HTTP sets both again in ReadHeader, but an ftp transfer has no status
        // line; with 0 its body counts as the document.
        c.status = 0;
        c.location = false;
        const CURLcode rc = curl_easy_perform(curl);
        t = Outcome(curl, rc, detail, c);
        if (!t.Ok() || !c.Redirecting()) break;
        char* onward = nullptr;
        // With following switched off, curl still works out the address it would have gone to,
        // with a relative Location such as "/new" already made absolute.
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &onward) != CURLE_OK || !onward) {
            // The body was a redirection's, not the document.
            t.outcome = Transfer::Outcome::Failed;
            t.error = "The server of " + current + " sent the request on, but to no address that can be read.";
            break;
        }
        // Copied at once, because the text belongs to the handle and the next request may replace
        // it.
        const std::string next = onward;
        t = {};
        // The counter is 0 for the first response, so ten redirections are followed and the
        // eleventh, met when it stands at 10, ends the fetch. At most eleven requests are sent.
        if (followed == kMaxRedirections) {
            t.outcome = Transfer::Outcome::Failed;
            t.error = "The server of " + url + " sent the request on more than " +
                      std::to_string(kMaxRedirections) + " times.";
            break;
        }
        if (!IsWebAddress(next)) {
            t.outcome = Transfer::Outcome::Refused;
            t.error = "The server of " + current + " sent the request on to \"" + next +
                      "\", which is no http or https address.";
            break;
        }
        // Only the hosts are compared, so a move from http to https on the same host does not ask.
        // The check runs before the new host is contacted.
        if (UrlHost(next) != UrlHost(current) && redirect && !redirect(next)) {
            t.outcome = Transfer::Outcome::Refused;
            t.error = "The server of " + current + " sent the request on to \"" + next +
                      "\", which was not allowed.";
            break;
        }
        current = next;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return t;
}

std::unique_ptr<FtpConnection> FtpConnection::Open(const std::string& address, const std::string& user,
                                                   const std::string& password, Transfer& outcome) {
    GlobalInit();
    outcome = {};
    // The address goes unescaped into the URL that all later calls build on, so it is tested
    // before anything is stored.
    if (!IsServerAddress(address)) {
        outcome.outcome = Transfer::Outcome::Failed;
        outcome.error = "The server name \"" + address + "\" is not valid.";
        return nullptr;
    }
    // The constructor is private, so make_unique cannot be used. From here on, an early return
    // destroys the object, and its destructor frees the handle.
    std::unique_ptr<FtpConnection> c(new FtpConnection());
    c->curl_ = curl_easy_init();
    if (!c->curl_) {
        outcome = {Transfer::Outcome::Failed, "The internet library could not start.", -1};
        return nullptr;
    }
    c->base_ = "ftp://" + address;
    c->user_ = user;
    c->password_ = password;
    // The login folder is where the connection starts.
    CURL* curl = static_cast<CURL*>(c->curl_);
    curl_easy_reset(curl);
    char detail[CURL_ERROR_SIZE] = {};
    Callbacks cb;
    CommonOptions(curl, detail, cb);
    // A path of just "/" names the login folder in curl's FTP URLs, not the server's root; UrlOf
    // shows how the root is reached.
    curl_easy_setopt(curl, CURLOPT_URL, (c->base_ + "/").c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    // Logs in without asking for a listing; the login and the entry path are all that is needed
    // here.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    const CURLcode rc = curl_easy_perform(curl);
    outcome = Outcome(curl, rc, detail, cb);
    if (!outcome.Ok()) {
        // A refused login is no connection.
        outcome.outcome = Transfer::Outcome::Failed;
        return nullptr;
    }
    char* entry = nullptr;
    // The path the server reported after login. Resolve brings it into the form current_ keeps, so
    // "/home/u/" becomes "/home/u"; without a usable path the current folder stays "/".
    if (curl_easy_getinfo(curl, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry && entry[0] == '/')
        c->current_ = c->Resolve(entry);
    return c;
}

FtpConnection::~FtpConnection() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

// Works on the text alone and asks the server nothing. With the current folder "/data", the name
// "../logs/./a.txt" gives "/logs/a.txt"; an empty name gives the current folder, and ".." at the
// root stays there.
std::string FtpConnection::Resolve(const std::string& name) const {
    const std::string path = !name.empty() && name[0] == '/' ? name : current_ + "/" + name;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are skipped, so doubled slashes do no harm: in the root folder, "x" is first
    // joined to "//x" and comes out as "/x".
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// Expects a path as Resolve returns it. "/data/a b" becomes "/%2Fdata/a%20b" after the base; for a
// folder a slash is added, which makes curl list it instead of retrieving a file.
std::string FtpConnection::UrlOf(const std::string& absolutePath, bool folder) const {
    CURL* curl = static_cast<CURL*>(curl_);
    // "%2F" starts the path at the server's root rather than at the login folder.
    std::string url = base_ + "/%2F";
    std::size_t start = 1;
    bool first = true;
    while (start < absolutePath.size()) {
        const std::size_t slash = absolutePath.find('/', start);
        const std::string part =
            absolutePath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Each part is escaped by itself, so the slashes between parts remain separators while a
        // "#", "?" or "%" in a name is taken literally.
        char* escaped = curl_easy_escape(curl, part.c_str(), static_cast<int>(part.size()));
        if (!first) url += '/';
        url += escaped ? escaped : "";
        curl_free(escaped);
        first = false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (folder && !first) url += '/';
    return url;
}

Transfer FtpConnection::ChangeDirectory(const std::string& dir) {
    if (HasLineBreak(dir)) return RefusedName(dir);
    const std::string target = Resolve(dir);
    CURL* curl = static_cast<CURL*>(curl_);
    // Clears the options of the previous call, such as an upload flag or a command list, but keeps
    // the open connection and its login for reuse. Each method that uses the handle starts this
    // way and then sets the login again.
    curl_easy_reset(curl);
    char detail[CURL_ERROR_SIZE] = {};
    Callbacks cb;
    CommonOptions(curl, detail, cb);
    curl_easy_setopt(curl, CURLOPT_URL, UrlOf(target, true).c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    // A listing of the folder shows that it exists and may be entered.
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
    // Must follow CommonOptions, which sets WriteBody; the names listed are of no interest here.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
    const Transfer t = Outcome(curl, curl_easy_perform(curl), detail, cb);
    // The current folder moves only on success, so after a failure later relative names still
    // resolve as before.
    if (t.Ok()) current_ = target;
    return t;
}

Transfer FtpConnection::Download(const std::string& remote, const TransferSink& sink,
                                 const TransferProgress& progress, const KeepGoing& keepGoing) {
    if (HasLineBreak(remote)) return RefusedName(remote);
    CURL* curl = static_cast<CURL*>(curl_);
    curl_easy_reset(curl);
    char detail[CURL_ERROR_SIZE] = {};
    Callbacks cb;
    cb.sink = &sink;
    cb.keepGoing = &keepGoing;
    cb.progress = &progress;
    CommonOptions(curl, detail, cb);
    curl_easy_setopt(curl, CURLOPT_URL, UrlOf(Resolve(remote), false).c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    // Binary mode: the server must not convert line ends, or the bytes would differ from the
    // remote file.
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    return Outcome(curl, curl_easy_perform(curl), detail, cb);
}

Transfer FtpConnection::Upload(const std::string& local, const std::string& remote) {
    if (HasLineBreak(remote)) return RefusedName(remote);
    std::FILE* in = std::fopen(local.c_str(), "rb");
    // A local file that cannot be opened also counts as Refused: the connection is untouched and
    // can be used further.
    if (!in) return {Transfer::Outcome::Refused, "The file \"" + local + "\" cannot be read.", -1};
    CURL* curl = static_cast<CURL*>(curl_);
    curl_easy_reset(curl);
    char detail[CURL_ERROR_SIZE] = {};
    Callbacks cb;
    CommonOptions(curl, detail, cb);
    curl_easy_setopt(curl, CURLOPT_URL, UrlOf(Resolve(remote), false).c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // No read function is set, so curl reads this stream with fread. It has to stay open until the
    // transfer has returned.
    curl_easy_setopt(curl, CURLOPT_READDATA, in);
    const Transfer t = Outcome(curl, curl_easy_perform(curl), detail, cb);
    std::fclose(in);
    return t;
}

Transfer FtpConnection::Delete(const std::string& remote) {
    if (HasLineBreak(remote)) return RefusedName(remote);
    const std::string path = Resolve(remote);
    CURL* curl = static_cast<CURL*>(curl_);
    curl_easy_reset(curl);
    char detail[CURL_ERROR_SIZE] = {};
    Callbacks cb;
    CommonOptions(curl, detail, cb);
    curl_easy_setopt(curl, CURLOPT_URL, (base_ + "/").c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // The path is absolute, so the command works whichever folder the server's session is in.
    const std::string command = "DELE " + path;
    curl_slist* commands = curl_slist_append(nullptr, command.c_str());
    // Curl sends these commands after the login and before the transfer, which here transfers
    // nothing. If the server rejects one, the result is a quote error, which Outcome reports as
    // Refused.
    curl_easy_setopt(curl, CURLOPT_QUOTE, commands);
    const Transfer t = Outcome(curl, curl_easy_perform(curl), detail, cb);
    curl_slist_free_all(commands);
    return t;
}

Transfer FtpConnection::FindFiles(const std::string& pattern, std::vector<std::string>& names) {
    names.clear();
    if (HasLineBreak(pattern)) return RefusedName(pattern);
    const std::size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? current_ : Resolve(pattern.substr(0, slash + 1));
    const std::string wildcard = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    std::string listing;
    // Gathers the whole listing first, because a piece from curl may end in the middle of a name.
    const TransferSink collect = [&listing](const char* data, std::size_t n) {
        listing.append(data, n);
        return true;
    };
    CURL* curl = static_cast<CURL*>(curl_);
    curl_easy_reset(curl);
    char detail[CURL_ERROR_SIZE] = {};
    Callbacks cb;
    cb.sink = &collect;
    CommonOptions(curl, detail, cb);
    curl_easy_setopt(curl, CURLOPT_URL, UrlOf(folder, true).c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
    const Transfer t = Outcome(curl, curl_easy_perform(curl), detail, cb);
    if (!t.Ok()) return t;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        // The last line may lack its line feed; it then runs to the end of the listing.
        if (end == std::string::npos) end = listing.size();
        std::string name = listing.substr(start, end - start);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        // Some servers list the folder's path with each name.
        if (const std::size_t s = name.rfind('/'); s != std::string::npos) name.erase(0, s + 1);
        // With FNM_PERIOD a leading dot must be matched by a dot: "*" passes over ".profile",
        // while ".*" finds it.
        if (!name.empty() && fnmatch(wildcard.c_str(), name.c_str(), FNM_PERIOD) == 0) names.push_back(name);
        start = end + 1;
    }
    return t;
}

} // namespace platform
