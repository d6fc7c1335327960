// Sending one short plain-text mail through an SMTP server: the blocking socket and the SMTP conversation.
#pragma once

#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <string>

#include <netinet/in.h>

// A socket failure: the operation that failed and the socket error code, numbered as the mail texts
// number them (10061 for a refused connection, 11001 for an unknown host, ...).
class CBlockingSocketException : public std::exception {
public:
    CBlockingSocketException(std::string operation, std::int32_t code);
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Operation() const { return operation_; }
    std::int32_t Code() const { return code_; }
    // "Connect error #10061 : The attempt to connect was forcefully rejected", or "Close error" for code 0.
    std::string GetErrorMessage() const { return message_; }

    // The socket error code of a system error number, and of a host lookup failure.
    static std::int32_t CodeOfErrno(int error);
    static std::int32_t CodeOfLookup(int lookupError);

private:
    std::string operation_;
    std::int32_t code_;
    std::string message_;
};

// A TCP socket whose waits end after a number of seconds, or sooner when its keep-going test says no; every
// failure raises CBlockingSocketException ("Stopped" when the test said no).
class CBlockingSocket {
public:
    CBlockingSocket() = default;
    explicit CBlockingSocket(std::function<bool()> keepGoing) : keepGoing_(std::move(keepGoing)) {}
    ~CBlockingSocket();
    CBlockingSocket(const CBlockingSocket&) = delete;
    CBlockingSocket& operator=(const CBlockingSocket&) = delete;

    void Create();
    static sockaddr_in GetHostByName(const std::string& host, std::uint16_t port);
    // Waits at most seconds for the connection.
    void Connect(const sockaddr_in& address, int seconds);
    // One send once the socket can be written, waiting at most seconds.
    std::size_t Send(const char* data, std::size_t length, int seconds);
    // Sends everything, each wait with the full time.
    void Write(const std::string& data, int seconds);
    // One receive once data can be read, waiting at most seconds; 0 when the peer closed.
    std::size_t Receive(char* buffer, std::size_t size, int seconds);
    void Close();

private:
    void Wait(short events, int seconds, const char* operation);

    int socket_ = -1;
    std::function<bool()> keepGoing_;
};

// The Date header's text: local time "%a, %d %b %Y %H:%M:%S" and the current offset from UTC, " +0100".
std::string MailDateText(std::time_t now);

// How long a mail waits for its server to connect and to answer each step.
constexpr int kMailConnectSeconds = 30;
constexpr int kMailReplySeconds = 60;

// Sends the mail to port `port` of the server (25 for scripts); 1 when the server accepted it, else 0 with
// the reason in `error`. The text holds at most 7,500 characters. Each wait ends after its time, and as
// soon as keepGoing says no.
int SendMail(const std::string& server, const std::string& domain, const std::string& sender,
             const std::string& receiver, const std::string& subject, const std::string& text,
             std::string& error, std::uint16_t port = 25, const std::function<bool()>& keepGoing = {},
             int replySeconds = kMailReplySeconds);

namespace script {

// The sender that "SendMail" uses unless one is installed: the SMTP conversation above on port 25.
// Installed with the built-in functions when no sender is installed yet.
void InstallSmtpMailSender();

} // namespace script
