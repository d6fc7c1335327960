// Internet transfers over libcurl: fetching a URL as a stream, and an FTP connection with a remote current
// folder. No call raises; each says how it went.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct Transfer {
    enum class Outcome {
        Done,
        // The caller stopped it (its sink or keep-going test said no).
        Cancelled,
        // The server answered, but refused (no such file or folder, no permission).
        Refused,
        // The transfer itself failed: no connection, a login refused, a time-out, a short transfer.
        Failed,
    };
    Outcome outcome = Outcome::Done;
    std::string error;
    // The size the server announced; -1 when it announced none.
    std::int64_t size = -1;

    bool Ok() const { return outcome == Outcome::Done; }
};

// Gets bytes as they arrive; false stops the transfer.
using TransferSink = std::function<bool(const char* data, std::size_t length)>;
// Asked while a transfer waits or runs; false stops it.
using KeepGoing = std::function<bool()>;
// Told the bytes so far and the announced size (-1 when unknown).
using TransferProgress = std::function<void(std::int64_t done, std::int64_t size)>;

// Asked before a redirection to another host is followed, with the URL it leads to; false refuses it.
using RedirectCheck = std::function<bool(const std::string& url)>;

// The host of a URL in lower case, without its port; empty when it has none.
std::string UrlHost(const std::string& url);
// A URL as the transfer reads it, without the user name and password it may carry, so that the host it
// reaches is the one a person sees; the text as given when it is no URL.
std::string UrlShown(const std::string& url);

// Reads the whole body of an http, https or ftp URL, always from the server. A server error status, a
// body shorter than announced, a length announced that is no number, and a broken connection are failures.
// Redirections are followed to http and https addresses only, at most 10; one to another host only when
// the check allows it (without a check, always), else the transfer is refused.
Transfer FetchUrl(const std::string& url, const TransferSink& sink, const KeepGoing& keepGoing = {},
                  const TransferProgress& progress = {}, const RedirectCheck& redirect = {});

// One FTP login; the commands of one connection share its control connection.
class FtpConnection {
public:
    // address: a host name or address, optionally with ":port".
    static std::unique_ptr<FtpConnection> Open(const std::string& address, const std::string& user,
                                               const std::string& password, Transfer& outcome);
    ~FtpConnection();
    FtpConnection(const FtpConnection&) = delete;
    FtpConnection& operator=(const FtpConnection&) = delete;

    // The remote current folder, absolute, ending without "/" except for the root.
    const std::string& CurrentDirectory() const { return current_; }
    Transfer ChangeDirectory(const std::string& dir);
    // Remote names are taken relative to the current folder unless they begin with "/".
    Transfer Download(const std::string& remote, const TransferSink& sink, const TransferProgress& progress,
                      const KeepGoing& keepGoing);
    Transfer Upload(const std::string& local, const std::string& remote);
    Transfer Delete(const std::string& remote);
    // The names in the folder of the pattern that match its last part ("*.txt", "data/run?.csv").
    Transfer FindFiles(const std::string& pattern, std::vector<std::string>& names);

    // The absolute remote path of a name.
    std::string Resolve(const std::string& name) const;

private:
    FtpConnection() = default;
    std::string UrlOf(const std::string& absolutePath, bool folder) const;

    void* curl_ = nullptr;
    std::string base_;
    std::string user_;
    std::string password_;
    std::string current_ = "/";
};

} // namespace platform
