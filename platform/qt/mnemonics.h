// Texts of the session (names, fields, groups) shown in widgets that take "&" for a mnemonic mark.
#pragma once

#include <QString>
#include <string>

namespace platform::qt {

// The text with every "&" doubled, so that a menu item, tab or button shows it as it is: "R&D" would
// otherwise show as "RD" with the D underlined, and "&&" is the widgets' own spelling of one "&".
inline QString EscapeMnemonics(QString text) {
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}
inline QString EscapeMnemonics(const std::string& text) {
    return EscapeMnemonics(QString::fromStdString(text));
}

} // namespace platform::qt
