// The report window. The text is laid out by the engine (runs, tab stops, link targets); this side only
// turns runs into character formats and acts on clicks.
#include "analysis/statistics/ui/stat_report_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <cstring>

#include "analysis/statistics/report_text.h"
#include "foundation/debug_stream.h"
#include "foundation/message_box.h"
#include "platform/process.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"

namespace {

constexpr const char* kCaption = "Statistics Information";
// InsertText writes this prefix into the anchors and OnAnchor strips it again; the number after it
// is an index into links_, so the third link is "#report-link-2".
constexpr const char* kLinkPrefix = "report-link-";
// The copy button takes at most this many characters.
constexpr int kCopyLimit = 999999;

// One opener for the whole program, shared by the report windows and created on first use. Until
// SetLinkOpener fills it, it is empty and OnLinkClicked falls back to the desktop.
Tstatreportdialog::LinkOpener& Opener() {
    static Tstatreportdialog::LinkOpener opener;
    return opener;
}

// Dialog units of the template, in pixels of the dialog's font.
QRect Units(const QFontMetrics& fm, int x, int y, int w, int h) {
    // A horizontal unit is a quarter of the average character width, a vertical one an eighth of
    // the font height. With a font of 8 by 16 pixels, 294 by 206 units become 588 by 412 pixels.
    // Multiplying before dividing keeps the rounding loss below one pixel.
    const int bx = std::max(1, fm.averageCharWidth()), by = std::max(1, fm.height());
    return QRect(x * bx / 4, y * by / 8, w * bx / 4, h * by / 8);
}

QTextCharFormat FormatOf(const statistics::ReportStyle& style) {
    QFont font{QString::fromLatin1(style.face)};
    // The faces of the report are rarely installed here: keep their kind (fixed pitch or not).
    font.setStyleHint(std::string_view(style.face) == "Arial" ? QFont::SansSerif : QFont::TypeWriter);
    font.setPointSizeF(style.points);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setWeight(QFont::Normal);
    QTextCharFormat format;
    // With FontPropertiesAll the format also carries the properties left at their defaults, so
    // nothing is inherited from the document's own font.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(QColor(style.red, style.green, style.blue));
    return format;
}

} // namespace

// The text is laid out here, once. The public fields are set by the caller afterwards, so title is
// picked up in OnInitDialog and linkTemplate at each click.
Tstatreportdialog::Tstatreportdialog(QWidget* parent, std::string text)
    : ResizeDialog(parent), report_(std::move(text)) {
    platform::qt::SetControlId(this, kTemplateId);
    placementSaving = true;
    const QFontMetrics fm(font());
    const QRect whole = Units(fm, 0, 0, 294, 206);
    resize(whole.size());
    text_ = new QTextBrowser(this);
    platform::qt::SetControlId(text_, kTextId);
    text_->setReadOnly(true);
    // The links are only anchors inside the text. With opening switched off, the browser does not
    // try to follow them and a click arrives solely as anchorClicked.
    text_->setOpenLinks(false);
    text_->setOpenExternalLinks(false);
    text_->setLineWrapMode(QTextEdit::NoWrap);
    text_->setGeometry(Units(fm, 7, 7, 280, 170));
    copy_ = new QPushButton("Copy to clipboard", this);
    platform::qt::SetControlId(copy_, kCopyId);
    copy_->setGeometry(Units(fm, 135, 185, 90, 14));
    ok_ = new QPushButton("OK", this);
    platform::qt::SetControlId(ok_, kOkId);
    ok_->setDefault(true);
    ok_->setGeometry(Units(fm, 237, 185, 50, 14));
    GetAnchor(kTextId, anchor::Left | anchor::Right | anchor::Top | anchor::Bottom);
    GetAnchor(kCopyId, anchor::Right | anchor::Bottom);
    GetAnchor(kOkId, anchor::Right | anchor::Bottom);
    connect(copy_, &QPushButton::clicked, this, &Tstatreportdialog::OnCopyToClipboard);
    connect(ok_, &QPushButton::clicked, this, &Tstatreportdialog::accept);
    connect(text_, &QTextBrowser::anchorClicked, this, &Tstatreportdialog::OnAnchor);
    setWindowTitle(kCaption);
    InsertText();
}

void Tstatreportdialog::SetLinkOpener(LinkOpener opener) {
    Opener() = std::move(opener);
}

void Tstatreportdialog::OnInitDialog() {
    ResizeDialog::OnInitDialog();
    RestorePlacement();
    setWindowTitle(title.empty() ? QString(kCaption) : QString::fromStdString(title));
}

void Tstatreportdialog::InsertText() {
    const statistics::ReportLayout layout = statistics::LayoutReportText(report_);
    QTextDocument* doc = text_->document();
    doc->clear();
    // Cleared together with the document, because the anchor numbers start again from 0.
    links_.clear();
    QTextCursor cursor(doc);
    for (const statistics::ReportRun& run : layout.runs) {
        std::string plain = run.text;
        // A line feed ends a line; the carriage return before it is no character of the display.
        std::erase(plain, '\r');
        // Skipped before the link branch, so a run holding nothing but carriage returns uses up no
        // link number.
        if (plain.empty()) continue;
        const statistics::ReportStyle& style = statistics::GetReportStyle(run.style);
        QTextCharFormat format = FormatOf(style);
        if (style.link) {
            format.setAnchor(true);
            // The size is taken before the push below, so it is the index this text is about to
            // get.
            format.setAnchorHref(QString("#%1%2").arg(kLinkPrefix).arg(links_.size()));
            links_.push_back(plain);
        }
        cursor.insertText(QString::fromStdString(plain), format);
    }
    // One set of stops for every paragraph, in pixels of the control.
    const double pixelsPerTwip = text_->logicalDpiX() / 1440.0;
    // 1440 twips are one inch: at 96 dots per inch a stop at 720 twips lands at 48 pixels.
    QList<QTextOption::Tab> tabs;
    for (const int twips : layout.tabStops)
        tabs << QTextOption::Tab(twips * pixelsPerTwip, QTextOption::LeftTab);
    QTextOption option = doc->defaultTextOption();
    option.setTabs(tabs);
    doc->setDefaultTextOption(option);
    QTextBlockFormat block;
    block.setTabPositions(tabs);
    // Done after the runs are inserted, because their line feeds create the paragraphs. Merging
    // sets the tab stops and leaves the other paragraph properties alone.
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(block);
    QTextCursor start(doc);
    text_->setTextCursor(start);
    text_->ensureCursorVisible();
}

void Tstatreportdialog::OnAnchor(const QUrl& url) {
    const QString fragment = url.fragment();
    // Any other address is ignored, as is a number that does not parse; the upper bound is checked
    // in OnLinkClicked.
    if (!fragment.startsWith(kLinkPrefix)) return;
    bool ok = false;
    const int index = fragment.mid(static_cast<int>(std::strlen(kLinkPrefix))).toInt(&ok);
    if (ok && index >= 0) OnLinkClicked(static_cast<std::size_t>(index));
}

void Tstatreportdialog::OnLinkClicked(std::size_t link) {
    if (link >= links_.size()) return;
    const statistics::ReportLink target = statistics::ResolveReportLink(linkTemplate, links_[link]);
    switch (target.status) {
    case statistics::ReportLinkStatus::None:
        return;
    case statistics::ReportLinkStatus::NoPlaceholder:
    case statistics::ReportLinkStatus::NotWeb:
        platform::qt::ShowBox(this, target.message, message_box::Ok | message_box::IconWarning);
        return;
    case statistics::ReportLinkStatus::Open:
        // An opener that is set replaces the desktop completely.
        if (Opener()) {
            Opener()(target.target);
            return;
        }
        std::string error;
        platform::OpenWithDesktop(target.target, &error);
        // A failed start is only logged; the user sees no box.
        if (!error.empty()) DebugStream() << "Report link: " << error << '\n';
        return;
    }
}

void Tstatreportdialog::OnCopyToClipboard() {
    QTextCursor all(text_->document());
    all.setPosition(0);
    // characterCount includes the closing paragraph mark, which is no valid cursor position. An
    // empty document counts 1, so the selection runs from 0 to 0.
    all.setPosition(std::min(kCopyLimit, text_->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    text_->setTextCursor(all);
    text_->copy();
}

void Tstatreportdialog::accept() {
    // Saved before the base class closes the window.
    SavePlacement();
    ResizeDialog::accept();
}
