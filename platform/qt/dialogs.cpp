// Message boxes and file dialogs over QMessageBox and QFileDialog.
#include "platform/qt/dialogs.h"

#include <filesystem>
#include <mutex>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "foundation/message_box.h"
#include "foundation/question.h"
#include "platform/qt/gui_thread.h"

namespace platform::qt {

namespace {

// Function-local statics are built on first use, so code that runs during static initialisation
// still finds them constructed. This lock covers the interceptor, which one thread may swap while
// another is about to show a box.
std::mutex& Guard() {
    static std::mutex m;
    return m;
}
BoxInterceptor& Interceptor() {
    static BoxInterceptor i;
    return i;
}
std::string& Caption() {
    static std::string c = "Tarvex Orbo";
    return c;
}

// Pairs the code handed back to the caller with the Qt button that stands for it.
struct ButtonDef {
    int code;
    QMessageBox::StandardButton standard;
};

// The order of each list matters: the default button in the style is chosen by position in it. An
// unknown button set becomes a single OK, so a box can't come up without a button.
std::vector<ButtonDef> ButtonsOf(std::uint32_t style) {
    using namespace message_box;
    switch (style & box_style::ButtonMask) {
    case OkCancel:
        return {{IdOk, QMessageBox::Ok}, {IdCancel, QMessageBox::Cancel}};
    case AbortRetryIgnore:
        return {
            {IdAbort, QMessageBox::Abort}, {IdRetry, QMessageBox::Retry}, {IdIgnore, QMessageBox::Ignore}};
    case YesNoCancel:
        return {{IdYes, QMessageBox::Yes}, {IdNo, QMessageBox::No}, {IdCancel, QMessageBox::Cancel}};
    case YesNo:
        return {{IdYes, QMessageBox::Yes}, {IdNo, QMessageBox::No}};
    case RetryCancel:
        return {{IdRetry, QMessageBox::Retry}, {IdCancel, QMessageBox::Cancel}};
    default:
        return {{IdOk, QMessageBox::Ok}};
    }
}

QMessageBox::Icon IconOf(std::uint32_t style) {
    switch (style & box_style::IconMask) {
    case message_box::IconError:
        return QMessageBox::Critical;
    case message_box::IconQuestion:
        return QMessageBox::Question;
    case message_box::IconWarning:
        return QMessageBox::Warning;
    case message_box::IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Must run on the GUI thread; ShowBox sees to that. Without a QApplication (none at all, or only a
// core application) widgets can't be created, so the cautious answer comes back and nothing is
// shown.
int ShowOnGuiThread(QWidget* parent, const BoxRequest& request) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return CautiousAnswer(request.style);
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setObjectName("MessageBox");
    box.setWindowTitle(QString::fromStdString(request.caption));
    box.setText(
        QString::fromUtf8(request.text.data(), static_cast<qsizetype>(request.text.size())).trimmed());
    box.setIcon(IconOf(request.style));
    if (request.style & message_box::TopMost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const auto defs = ButtonsOf(request.style);
    // Runs parallel to `defs`: buttons[i] belongs to defs[i]. The default, the escape button and
    // the final answer all rely on that.
    std::vector<QAbstractButton*> buttons;
    for (const ButtonDef& d : defs) {
        QPushButton* b = box.addButton(d.standard);
        b->setObjectName(QString::number(d.code));
        buttons.push_back(b);
    }
    // The shift turns the default-button bits into a zero-based index: 0x100 gives 1, which is No
    // in a Yes/No/Cancel box. An index past the last button is ignored and the choice is left to
    // Qt.
    const std::size_t def = ((request.style & box_style::DefButtonMask) >> 8);
    if (def < buttons.size()) box.setDefaultButton(static_cast<QPushButton*>(buttons[def]));
    // Closing the box without a button gives the answer that changes nothing.
    const int escape = CautiousAnswer(request.style);
    for (std::size_t i = 0; i < defs.size(); ++i)
        if (defs[i].code == escape) box.setEscapeButton(buttons[i]);
    box.exec();
    // Qt reports the escape button as clicked when the box is dismissed, so this loop normally
    // finds that case too. The return below it covers a box that ended with no button of ours
    // clicked.
    for (std::size_t i = 0; i < defs.size(); ++i)
        if (box.clickedButton() == buttons[i]) return defs[i].code;
    return escape;
}

QString ToQ(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// Gives a reference to the stored string itself, so a caller that keeps it sees later changes;
// copy it to hold on to the old caption.
const std::string& DefaultBoxCaption() {
    return Caption();
}
void SetDefaultBoxCaption(std::string caption) {
    Caption() = std::move(caption);
}

// Hands back the former interceptor so that the caller can reinstate it later. An empty one turns
// interception off.
BoxInterceptor SetBoxInterceptor(BoxInterceptor interceptor) {
    std::lock_guard lock(Guard());
    return std::exchange(Interceptor(), std::move(interceptor));
}

// The interceptor is asked first, on the calling thread; the box is shown on the GUI thread only
// when it gives no answer. An empty caption means the default one.
int ShowBox(QWidget* parent, const std::string& text, std::uint32_t style, const std::string& caption) {
    const BoxRequest request{caption.empty() ? DefaultBoxCaption() : caption, text, style};
    // Copied under the lock but called outside it: the mutex isn't recursive, so an interceptor
    // that itself calls ShowBox or SetBoxInterceptor would otherwise deadlock.
    BoxInterceptor intercept;
    {
        std::lock_guard lock(Guard());
        intercept = Interceptor();
    }
    if (intercept)
        if (const auto answer = intercept(request)) return *answer;
    // Nobody left to answer (the program is closing): the answer that changes nothing.
    int answer = CautiousAnswer(style);
    // The lambda holds references to locals, so the call has to be finished with it before
    // returning. If it never runs, `answer` keeps the value set above.
    RunOnGuiThread([&] { answer = ShowOnGuiThread(parent, request); });
    return answer;
}

// ---- file filters

std::vector<FileFilter> ParseFileFilters(const std::string& filter) {
    // Splits at the bars into alternating descriptions and pattern lists. "Text|*.txt;*.log||"
    // gives "Text", "*.txt;*.log" and an empty part, hence one filter with two patterns.
    std::vector<std::string> parts;
    std::string current;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // A last part without a closing bar still counts.
    if (!current.empty()) parts.push_back(current);
    std::vector<FileFilter> out;
    // Steps by pairs; a description left without a pattern list at the end is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        // An empty description ends the list, as the "||" at the end does.
        if (parts[i].empty()) break;
        FileFilter f;
        f.description = parts[i];
        std::string p;
        // The added semicolon flushes the last pattern through the same branch as the others.
        // Patterns are trimmed of spaces, and blank ones are skipped.
        for (char c : parts[i + 1] + ";") {
            if (c == ';') {
                std::size_t b = p.find_first_not_of(' '), e = p.find_last_not_of(' ');
                if (b != std::string::npos) f.patterns.push_back(p.substr(b, e - b + 1));
                p.clear();
            } else {
                p += c;
            }
        }
        if (!f.patterns.empty()) out.push_back(std::move(f));
    }
    return out;
}

// Description "Text (*.txt)" with the pattern *.txt is cut to "Text " and then "Text", and comes
// out as "Text (*.txt)" again, with the list built from the patterns.
std::string QtFilterText(const FileFilter& filter) {
    std::string d = filter.description;
    // A description that already ends in a list of patterns would otherwise show it twice, and Qt takes
    // the patterns from the last parentheses.
    const std::size_t open = d.rfind('(');
    if (open != std::string::npos && !d.empty() && d.back() == ')') d.erase(open);
    while (!d.empty() && d.back() == ' ')
        d.pop_back();
    std::string joined;
    for (const std::string& p : filter.patterns)
        joined += (joined.empty() ? "" : " ") + p;
    return d + " (" + joined + ")";
}

// "report" with "txt" becomes "report.txt", while "report.doc" stays. A leading dot doesn't start
// an extension, so ".profile" becomes ".profile.txt". The test for a final dot also keeps "." and
// ".." as they are.
std::string WithDefaultExtension(const std::string& name, const std::string& extension) {
    if (extension.empty() || name.empty()) return name;
    const std::filesystem::path p(name);
    if (p.has_extension() || name.back() == '.') return name;
    return name + "." + extension;
}

// The default extension wins if the filter lists it in any letter case; otherwise the filter's
// first plain extension is taken. With default "txt" and patterns *.htm and *.html the result is
// "htm". A filter with no plain extension, such as *.*, falls back to the default.
std::string ExtensionForFilter(const FileFilter& filter, const std::string& defaultExtension) {
    if (defaultExtension.empty()) return {};
    // Accepts only a star, a dot and a literal ending: "*.html" gives "html". "*.*" and "*.tar.gz"
    // give an empty string, which can't match `wanted`, since that isn't empty here.
    const auto extensionOf = [](const std::string& pattern) -> std::string {
        if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return {};
        const std::string extension = pattern.substr(2);
        if (extension.find_first_of("*?[.") != std::string::npos) return {};
        return extension;
    };
    const QString wanted = ToQ(defaultExtension);
    for (const std::string& pattern : filter.patterns)
        if (ToQ(extensionOf(pattern)).compare(wanted, Qt::CaseInsensitive) == 0) return defaultExtension;
    for (const std::string& pattern : filter.patterns)
        if (std::string extension = extensionOf(pattern); !extension.empty()) return extension;
    return defaultExtension;
}

namespace {

std::mutex& FolderGuard() {
    static std::mutex m;
    return m;
}
std::filesystem::path& LastFolder() {
    static std::filesystem::path folder;
    return folder;
}

} // namespace

// The path is copied under the lock and the disk is checked after releasing it, so a slow drive
// doesn't hold up other threads. A remembered folder may have been deleted since; the home folder
// then takes its place.
std::filesystem::path LastFolderUsed() {
    std::filesystem::path folder;
    {
        std::lock_guard lock(FolderGuard());
        folder = LastFolder();
    }
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return folder;
    return QDir::homePath().toStdString();
}

void RememberFolderOf(const std::filesystem::path& file) {
    std::error_code ec;
    // Made absolute at once, so that a later change of the working folder doesn't alter what a
    // relative name meant. On failure the folder remembered earlier stays.
    const std::filesystem::path folder = std::filesystem::absolute(file, ec).parent_path();
    if (ec || folder.empty()) return;
    std::lock_guard lock(FolderGuard());
    LastFolder() = folder;
}

// The result stays empty when the dialog is cancelled, when no file comes back, or when the lambda
// isn't run.
std::optional<FileDialogResult> RunFileDialog(QWidget* parent, const FileDialogRequest& request) {
    std::optional<FileDialogResult> result;
    RunOnGuiThread([&] {
        QFileDialog dialog(parent ? parent : QApplication::activeWindow(), ToQ(request.title));
        dialog.setObjectName("FileDialog");
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (request.save)
            dialog.setFileMode(QFileDialog::AnyFile);
        else
            dialog.setFileMode(request.multiple    ? QFileDialog::ExistingFiles
                               : request.mustExist ? QFileDialog::ExistingFile
                                                   : QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
        // `names` is built in the same order as `filters`, so a position in one is valid in the
        // other; `follow` depends on this.
        const auto filters = ParseFileFilters(request.filter);
        QStringList names;
        for (const FileFilter& f : filters)
            names << ToQ(QtFilterText(f));
        if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(ToQ(request.defaultExtension));
        if (!names.isEmpty()) {
            // The extension added to a name typed without one follows the type chosen: "report" saved as a
            // webpage is report.HTML, and the question whether to replace a file asks about that one.
            const auto follow = [&dialog, &names, &filters, &request](const QString& chosen) {
                const qsizetype at = names.indexOf(chosen);
                if (at >= 0 && !request.defaultExtension.empty())
                    dialog.setDefaultSuffix(ToQ(
                        ExtensionForFilter(filters[static_cast<std::size_t>(at)], request.defaultExtension)));
            };
            dialog.setNameFilters(names);
            // The request counts filters from one: 2 selects names[1]. Zero or a number past the
            // end selects the first.
            const int i = request.filterIndex - 1;
            dialog.selectNameFilter(names[i >= 0 && i < names.size() ? i : 0]);
            // Called by hand for the initial filter, because the signal is connected only
            // afterwards and reports later choices.
            follow(dialog.selectedNameFilter());
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
        }
        // Without a folder of its own the dialog opens where the person was last, not in the program's
        // working folder.
        const std::string& initial = request.initialName;
        // A trailing slash marks a folder, opened with no file preselected. Otherwise "docs/a.txt"
        // opens docs with a.txt filled in, and a bare "a.txt" is offered in the last folder used.
        if (!initial.empty() && (initial.back() == '/' || initial.back() == '\\')) {
            dialog.setDirectory(ToQ(initial));
        } else {
            const std::filesystem::path p(initial);
            dialog.setDirectory(ToQ((p.has_parent_path() ? p.parent_path() : LastFolderUsed()).string()));
            if (!initial.empty()) dialog.selectFile(ToQ(p.filename().string()));
        }
        if (dialog.exec() != QDialog::Accepted) return;
        FileDialogResult r;
        for (const QString& f : dialog.selectedFiles())
            r.files.push_back(f.toStdString());
        if (!r.files.empty()) RememberFolderOf(r.files.front());
        // Counts from one again, as in the request. A filter that isn't found, or an empty list,
        // gives -1 + 1 = 0, which the next line raises to 1.
        r.filterIndex = static_cast<int>(names.indexOf(dialog.selectedNameFilter())) + 1;
        if (r.filterIndex < 1) r.filterIndex = 1;
        if (!r.files.empty()) result = std::move(r);
    });
    return result;
}

} // namespace platform::qt
