// The report window (dialog 775 "Statistics Information"): report text shown with its styles, one set of
// computed tab stops and clickable links, a copy button, and a placement remembered when closed with OK.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialogs/resize_dialog.h"

class QPushButton;
class QTextBrowser;
class QUrl;

class Tstatreportdialog : public ResizeDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 775, kTextId = 1139, kCopyId = 1006, kOkId = 1 };

    // The text is copied: the opener need not keep it.
    Tstatreportdialog(QWidget* parent, std::string text);
    std::string SettingName() const override { return "ReportDialog"; }

    // Text holding "###", which a clicked link's text replaces; empty: links do nothing.
    std::string linkTemplate;
    // The window title; empty: "Statistics Information".
    std::string title;

    QTextBrowser* TextControl() const { return text_; }
    // The texts of the style-6 runs, in text order.
    const std::vector<std::string>& Links() const { return links_; }
    // What a click on link i does (also without a mouse).
    void OnLinkClicked(std::size_t link);
    void OnCopyToClipboard();

    // Where an address of a clicked link goes: the desktop's opener unless a test puts its own.
    using LinkOpener = std::function<void(const std::string& address)>;
    static void SetLinkOpener(LinkOpener opener);

protected:
    void OnInitDialog() override;
    void accept() override;

private:
    void InsertText();
    void OnAnchor(const QUrl& url);

    std::string report_;
    std::vector<std::string> links_;
    QTextBrowser* text_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* ok_ = nullptr;
};
