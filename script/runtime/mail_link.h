// The link from the "SendMail" script function to the mail sender that the runtime library installs.
#pragma once

#include <functional>
#include <string>

namespace script {

// Asked while a mail waits for its server; false stops it.
using MailKeepGoing = std::function<bool()>;

// Sends one mail: server, domain, sender, receiver, subject and text; 1 when the mail was handed over, else
// 0 with the reason in `error` (a non-empty `error` also counts as failure).
using MailSender = std::function<int(const std::string& server, const std::string& domain,
                                     const std::string& sender, const std::string& receiver,
                                     const std::string& subject, const std::string& text, std::string& error,
                                     const MailKeepGoing& keepGoing)>;

// Installs the sender (an empty one removes it) and gives the previous one.
MailSender InstallMailSender(MailSender sender);
// The installed sender; empty when there is none.
MailSender InstalledMailSender();

} // namespace script
