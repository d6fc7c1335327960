// Sending one short plain-text mail through an SMTP server: the blocking socket and the SMTP conversation.
#include "script/runtime/mail_sender.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

#include "script/runtime/mail_link.h"

namespace {

// Sends one mail over an IPv4 TCP socket by speaking SMTP step by step, and turns failures into a
// text for the caller. SendMail drives it all: it creates and connects a CBlockingSocket, then
// alternates Write with ReadReply, so that no command goes out before the previous one was
// accepted. Connecting, sending and receiving first pass through Wait, which applies the time
// limit and the keep-going test. Socket failures travel as CBlockingSocketException, whose message
// joins the operation, a number translated from errno or the lookup result, and the wording in the
// table here; refusals by the server travel as Refused. InstallSmtpMailSender makes this the
// script's mail sender when none is installed.
const char* CodeText(std::int32_t code) {
    switch (code) {
    case 10014:
        return "Address fault";
    case 10022:
        return "The socket is already bound to an address";
    case 10024:
        return "No more sockets available";
    case 10036:
        return "A blocking call is in progress";
    case 10038:
        return "Invalid socket";
    case 10041:
        return "Invalid protocol for this socket";
    case 10042:
        return "Unknown or unsupported option";
    case 10043:
        return "The protocol is not supported";
    case 10044:
        return "The socket type is not supported in this address family";
    case 10045:
        return "Invalid socket type";
    case 10048:
        return "The specified IP address is already in use";
    case 10049:
        return "The specified address is not available from the local machine";
    case 10050:
        return "The network subsystem failed";
    case 10051:
        return "The network cannot be reached";
    case 10052:
        return "The connection has been broken due to the remote host resetting";
    case 10053:
        return "The connection has been terminated due to timeout or other failure";
    case 10054:
        return "The connection has been terminated by the remote server";
    case 10056:
        return "The socket is already connected";
    case 10057:
        return "The socket is not connected";
    case 10058:
        return "The socket has been shut down";
    case 10060:
        return "Connection timed out";
    case 10061:
        return "The attempt to connect was forcefully rejected";
    case 10065:
        return "The remote host cannot be reached from this host at this time";
    case 10093:
        return "Network is not initialized";
    case 11001:
        return "Authoritative Answer Host not found";
    case 11002:
        return "Non-Authoritative Host not found, or server failure";
    case 11004:
        return "No data record of requested type";
    default:
        return "";
    }
}


// Carriage returns and line feeds would end a command or a header line early.
std::string OneLine(const std::string& s) {
    std::string out;
    // The characters are dropped, not replaced, so "a\r\nb" becomes "ab" with no space between the
    // parts.
    for (char c : s)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

// The text as SMTP lines: CR LF line ends, and one more full stop before every line that begins with one,
// so that no line of the text ends the data early.
std::string DataBlock(const std::string& text) {
    std::string out;
    // Only a size hint: line ends and doubled full stops can add characters, and the string still
    // grows if they need more.
    out.reserve(text.size() + text.size() / 16 + 8);
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // CR LF counts as one line end, while a lone CR or LF is one by itself: "a\r\nb" and
            // "a\nb" both give "a\r\nb", but "a\n\nb" keeps its empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lineStart = true;
            continue;
        }
        // lineStart begins as true, so a full stop at the very start of the text is doubled too:
        // ".a\n.b" becomes "..a\r\n..b".
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = false;
    }
    return out;
}

// A refused step: the server's reply names the reason.
struct Refused {
    // Follows "SendMail error: " in the caller's error text. The type is separate from the socket
    // exception so that SendMail can report the server's own words.
    std::string text;
};

// Limits each wait for the socket to become writable, not a whole Write, which may need several.
constexpr int kWriteSeconds = 120;
// A reply longer than this is no SMTP reply.
constexpr std::size_t kMaxReply = 10000;

// Reads one reply, all its lines, and gives its last line; the code must be one of the expected.
std::string ReadReply(CBlockingSocket& s, const char* step, std::initializer_list<int> expected, int seconds) {
    // Local to one call, so bytes received after the final line are lost with it. This fits a
    // conversation in which the next command is sent only after the reply was read.
    std::string reply;
    std::size_t lineStart = 0;
    for (;;) {
        // Complete lines: a final line is "ddd" or "ddd " followed by text; "ddd-" continues.
        std::size_t end;
        // With "250-a\r\n250 b\r\n" the first line has '-' at index 3 and is passed over, and the
        // second ends the reply with 250. An unfinished line stays in the buffer, and lineStart
        // makes the next search begin at it again.
        while ((end = reply.find('\n', lineStart)) != std::string::npos) {
            std::string line = reply.substr(lineStart, end - lineStart);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lineStart = end + 1;
            if (line.size() >= 3 && (line.size() == 3 || line[3] != '-')) {
                // Three characters that are not a number give 0, which no caller expects, so such
                // a line ends as a refusal.
                const int code = std::atoi(line.substr(0, 3).c_str());
                for (int e : expected)
                    if (code == e) return line;
                throw Refused{std::string("the server refused ") + step + ": " + line};
            }
        }
        // Checked only after the complete lines were examined. Lines already passed over stay in
        // the reply and count as well, so endless continuation lines also reach the limit.
        if (reply.size() > kMaxReply)
            throw Refused{std::string("the server's reply to ") + step + " is too long"};
        char buffer[5000];
        // Each call gets the full time again, so seconds limits the silence between two pieces,
        // not the whole reply.
        const std::size_t n = s.Receive(buffer, sizeof buffer, seconds);
        if (n == 0) throw Refused{std::string("the server closed the connection at ") + step};
        reply.append(buffer, n);
    }
}

} // namespace

CBlockingSocketException::CBlockingSocketException(std::string operation, std::int32_t code)
    : operation_(std::move(operation)), code_(code) {
    // Code 0 marks failures without a socket error, such as timeouts and a stop: "Receive timeout"
    // gives "Receive timeout error". The text is built from the member operation_, because the
    // parameter has already been moved from.
    if (code_ == 0)
        message_ = operation_ + " error";
    else
        message_ = operation_ + " error #" + std::to_string(code_) + " : " + CodeText(code_);
}

std::int32_t CBlockingSocketException::CodeOfErrno(int error) {
    // Several system errors may share one code, as EPIPE and ESHUTDOWN share 10058. A number
    // without a case here is passed on unchanged.
    switch (error) {
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
    case ENFILE:
        return 10024;
    case EALREADY:
    case EINPROGRESS:
        return 10036;
    case EBADF:
    case ENOTSOCK:
        return 10038;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
        return 10054;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case EPIPE:
    case ESHUTDOWN:
        return 10058;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return 10065;
    default:
        return error;
    }
}

std::int32_t CBlockingSocketException::CodeOfLookup(int lookupError) {
    switch (lookupError) {
    case EAI_NONAME:
        return 11001;
    case EAI_AGAIN:
        return 11002;
    case EAI_FAIL:
        return 11003;
#ifdef EAI_NODATA
    // The system header may not define this constant, hence the guard around the case.
    case EAI_NODATA:
        return 11004;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
        return 11004;
#endif
    case EAI_SYSTEM:
        // EAI_SYSTEM means that the reason is in errno, so this must run before another call can
        // overwrite it.
        return CodeOfErrno(errno);
    default:
        return 11003;
    }
}

CBlockingSocket::~CBlockingSocket() {
    // Covers the paths on which an exception or an early return skips Close; a failure of close is
    // ignored, since a destructor must not throw.
    if (socket_ >= 0) ::close(socket_);
}

void CBlockingSocket::Create() {
    // Replaces the stored descriptor without closing an earlier one, so call it on a fresh or
    // closed object.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) throw CBlockingSocketException("Create", CBlockingSocketException::CodeOfErrno(errno));
}

sockaddr_in CBlockingSocket::GetHostByName(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    // Restricting the lookup to IPv4 matches the socket made by Create, and lets the result be
    // copied as a sockaddr_in below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found)
        throw CBlockingSocketException("GetHostByName",
                                       rc != 0 ? CBlockingSocketException::CodeOfLookup(rc) : 11001);
    sockaddr_in address{};
    // Only the first address found is used. It is copied out because freeaddrinfo releases the
    // list; the port is filled in afterwards, as the lookup was given no service.
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    address.sin_port = htons(port);
    return address;
}

// Waits until the socket can be read (or written), in short slices so that a stop is seen soon.
void CBlockingSocket::Wait(short events, int seconds, const char* operation) {
    using Clock = std::chrono::steady_clock;
    // The end is fixed once on the steady clock, so neither the slices, nor interrupted polls, nor
    // a changed system time move it.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    pollfd p{socket_, events, 0};
    for (;;) {
        // Tested before the time and before the first poll, so a stop wins over a timeout and is
        // noticed even when the socket is ready. The word "Stopped" is compared in SendMail, so
        // both places must change together.
        if (keepGoing_ && !keepGoing_()) throw CBlockingSocketException("Stopped", 0);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) throw CBlockingSocketException(std::string(operation) + " timeout", 0);
        // With 450 ms left the slices are at most 200, 200 and about 50 ms, with the keep-going
        // test between them.
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 200)));
        // An error or hang-up on the socket also counts as ready; the call that follows the wait
        // then reports it.
        if (n > 0) return;
        if (n < 0 && errno != EINTR)
            throw CBlockingSocketException(operation, CBlockingSocketException::CodeOfErrno(errno));
    }
}

void CBlockingSocket::Connect(const sockaddr_in& address, int seconds) {
    // Started without blocking, so that an unreachable server costs the wait and no more.
    const int flags = ::fcntl(socket_, F_GETFL);
    ::fcntl(socket_, F_SETFL, flags | O_NONBLOCK);
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // An interrupted connect goes on in the background just like one in progress, so both are
        // waited for instead of being started again.
        if (errno != EINPROGRESS && errno != EINTR)
            throw CBlockingSocketException("Connect", CBlockingSocketException::CodeOfErrno(errno));
        Wait(POLLOUT, seconds, "Connect");
        int error = 0;
        socklen_t length = sizeof error;
        // Being writable only says that the attempt has ended; SO_ERROR tells whether it
        // succeeded, 0 meaning connected.
        if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) throw CBlockingSocketException("Connect", CBlockingSocketException::CodeOfErrno(error));
    }
    ::fcntl(socket_, F_SETFL, flags);
}

std::size_t CBlockingSocket::Send(const char* data, std::size_t length, int seconds) {
    Wait(POLLOUT, seconds, "Send");
    ssize_t n;
    do
        n = ::send(socket_, data, length, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0) throw CBlockingSocketException("Send", CBlockingSocketException::CodeOfErrno(errno));
    return static_cast<std::size_t>(n);
}

void CBlockingSocket::Write(const std::string& data, int seconds) {
    // Send may take only part of the data: if it takes 6,000 of 10,000 bytes, the next call starts
    // at offset 6,000. Empty data sends nothing.
    std::size_t sent = 0;
    while (sent < data.size())
        sent += Send(data.data() + sent, data.size() - sent, seconds);
}

std::size_t CBlockingSocket::Receive(char* buffer, std::size_t size, int seconds) {
    Wait(POLLIN, seconds, "Receive");
    ssize_t n;
    do
        n = ::recv(socket_, buffer, size, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) throw CBlockingSocketException("Receive", CBlockingSocketException::CodeOfErrno(errno));
    return static_cast<std::size_t>(n);
}

void CBlockingSocket::Close() {
    if (socket_ < 0) return;
    const int s = socket_;
    // Forgotten before closing, so that the destructor does not close the same number again when
    // this throws; by then it could belong to another file.
    socket_ = -1;
    if (::close(s) != 0)
        throw CBlockingSocketException("Close", CBlockingSocketException::CodeOfErrno(errno));
}

std::string MailDateText(std::time_t now) {
    std::tm local{};
    ::localtime_r(&now, &local);
    std::ostringstream os;
    // Keeps the day and month names in English, as mail headers need them, whatever the program's
    // global locale is.
    os.imbue(std::locale::classic());
    os << std::put_time(&local, "%a, %d %b %Y %H:%M:%S");
    // The offset in force now, summer time included.
    const long offset = local.tm_gmtoff;
    // The sign is taken off before dividing, so that it appears only once: -12600 seconds are 210
    // minutes and print as " -0330".
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[48];
    std::snprintf(zone, sizeof zone, " %c%02ld%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return os.str() + zone;
}

int SendMail(const std::string& server, const std::string& domain, const std::string& sender,
             const std::string& receiver, const std::string& subject, const std::string& text,
             std::string& error, std::uint16_t port, const std::function<bool()>& keepGoing, int replySeconds) {
    // Counted in bytes of the text as given, before line ends and full stops are expanded, and
    // checked before a connection is opened.
    if (text.size() > 7500) {
        error = "SendMail: message is too long";
        return 0;
    }
    const std::string date = MailDateText(std::time(nullptr));
    CBlockingSocket s(keepGoing);
    try {
        s.Create();
        s.Connect(CBlockingSocket::GetHostByName(server, port), kMailConnectSeconds);
    } catch (const CBlockingSocketException& e) {
        // Failures up to the connection keep the socket's own message, cut to 998 characters; the
        // destructor closes the socket on return.
        error = "SendMail error: " + e.GetErrorMessage().substr(0, 998);
        return 0;
    }
    try {
        // The server speaks first; every step waits for its answer and stops at a refusal.
        ReadReply(s, "the connection", {220}, replySeconds);
        s.Write("HELO " + OneLine(domain) + "\r\n", kWriteSeconds);
        ReadReply(s, "HELO", {250}, replySeconds);
        s.Write("MAIL FROM:<" + OneLine(sender) + ">\r\n", kWriteSeconds);
        ReadReply(s, "MAIL FROM", {250}, replySeconds);
        s.Write("RCPT TO:<" + OneLine(receiver) + ">\r\n", kWriteSeconds);
        // SMTP uses 251 when the receiver is not local but the server will forward the mail, so it
        // counts as accepted.
        ReadReply(s, "RCPT TO", {250, 251}, replySeconds);
        s.Write("DATA\r\n", kWriteSeconds);
        // 354 is the server's go-ahead for the text; after it, everything sent is mail content
        // until a line holding a single full stop.
        ReadReply(s, "DATA", {354}, replySeconds);
        // The empty line after Date separates the headers from the text, and the closing full stop
        // is added after DataBlock so that it is not doubled.
        std::string block = "From: " + OneLine(sender) + "\r\nTo: " + OneLine(receiver) +
                            "\r\nSubject: " + OneLine(subject) + "\r\nDate: " + date + "\r\n\r\n" +
                            DataBlock(text) + "\r\n.\r\n";
        s.Write(block, kWriteSeconds);
        ReadReply(s, "the message", {250}, replySeconds);
        // The mail is handed over: a server that ends the conversation uncleanly does not undo that.
        try {
            // Failures here, even a stop or a timeout, are swallowed: returning 0 now could lead
            // the caller to send the same mail twice.
            s.Write("QUIT\r\n", kWriteSeconds);
            ReadReply(s, "QUIT", {221}, replySeconds);
        } catch (const Refused&) {
        } catch (const CBlockingSocketException&) {
        }
        try {
            s.Close();
        } catch (const CBlockingSocketException&) {
        }
        return 1;
    } catch (const Refused& r) {
        error = "SendMail error: " + r.text;
    } catch (const CBlockingSocketException& e) {
        // The operation name tells the cases apart: Wait appends " timeout" to the name that
        // Receive passes in. Other failures share one general text.
        if (e.Operation() == "Stopped")
            error = "SendMail error: stopped before the server accepted the mail";
        else if (e.Operation() == "Receive timeout")
            error = "SendMail error: the server did not answer within " + std::to_string(replySeconds) + " seconds";
        else
            error = "Sendmail error: an unknown error occurred";
    }
    try {
        s.Close();
    } catch (const CBlockingSocketException&) {
    }
    return 0;
}

namespace script {

void InstallSmtpMailSender() {
    // A sender installed earlier is kept, so calling this again changes nothing.
    if (InstalledMailSender()) return;
    InstallMailSender([](const std::string& server, const std::string& domain, const std::string& sender,
                         const std::string& receiver, const std::string& subject, const std::string& text,
                         std::string& error, const MailKeepGoing& keepGoing) {
        // Adds what the MailSender signature lacks: port 25, and by default 60 seconds for each
        // wait for a reply. The leading :: names the global function, outside this namespace.
        return ::SendMail(server, domain, sender, receiver, subject, text, error, 25, keepGoing);
    });
}

} // namespace script
