// The session's programs written out: as a report in RTF or HTML, or as a script that builds the session
// again. Both go through a temporary file, so an old export is replaced only by a complete one.
#include <algorithm>
#include <cctype>
#include <ostream>
#include <sstream>

#include "app/workbench/file_filters.h"
#include "app/workbench/main_frame.h"
#include "app/workbench/session_file_commands.h"
#include "foundation/byte_sink.h"
#include "foundation/format_stream.h"
#include "foundation/message_box.h"
#include "session/session.h"

using session::Session;

namespace frame {

namespace {

// Writes through a temporary file beside `path`; false with the reason when anything failed.
bool WriteFile(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write, std::string& error) {
    FileByteSink sink(path);
    if (!sink.IsOpen()) {
        error = sink.LastError();
        return false;
    }
    {
        SinkStreamBuf buf(sink, false);
        std::ostream out(&buf);
        write(out);
        out.flush();
        if (buf.Failed() || !out) {
            error = sink.LastError();
            return false;
        }
    }
    return sink.Commit(&error);
}

void PrintPrograms(Session& session, std::ostream& out, bool report) {
    std::vector<script::KProgram> programs;
    session.GetAllPrograms(programs);
    for (const script::KProgram& p : programs) {
        if (report) {
            p.Print(out);
            out << format_stream::NewLineSwitch;
            continue;
        }
        // Some programs print without their closing ";": the script must still parse as one text.
        std::ostringstream text;
        p.Print(text);
        std::string s = text.str();
        const auto end = s.find_last_not_of(" \t\r\n");
        if (end == std::string::npos) continue;
        if (s[end] != ';') s.insert(end + 1, ";");
        out << s << "\n";
    }
}

} // namespace

void SessionFileCommands::ExportReport() {
    platform::qt::FileDialogRequest request;
    request.save = true;
    request.title = "Export Session as Report";
    request.filter = filters::List({filters::kRichText, filters::kWebPage});
    request.defaultExtension = "RTF";
    request.mustExist = false;
    const std::optional<std::string> file = AskFile(request);
    if (!file) return;
    const std::filesystem::path path = platform::qt::WithDefaultExtension(*file, "RTF");
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    // The extension chooses the format in any case; another one is told, not silently dropped.
    const format_stream::TextFormat* format = ext == ".RTF"    ? &format_stream::RtfFormat()
                                              : ext == ".HTML" ? static_cast<const format_stream::TextFormat*>(&format_stream::HtmlFormat())
                                                               : nullptr;
    if (!format) {
        platform::qt::ShowBox(&frame_, "A report is written as RTF or HTML: give the file the extension .rtf or .html.",
                              message_box::IconWarning);
        return;
    }
    std::string error;
    if (!WriteFile(path,
                   [&](std::ostream& out) {
                       out << format_stream::UseFormat{format} << format_stream::BeginDocument;
                       PrintPrograms(frame_.GetSession(), out, true);
                       out << format_stream::EndDocument;
                   },
                   error))
        platform::qt::ShowBox(&frame_, "The report could not be written to " + path.string() + ": " + error,
                              message_box::IconWarning);
}

void SessionFileCommands::ExportScript() {
    platform::qt::FileDialogRequest request;
    request.save = true;
    request.title = "Export Session as Script";
    request.initialName = title_.substr(0, title_.find('.'));
    request.filter = filters::List({filters::kScript, filters::kTabText, filters::kAllFiles});
    request.defaultExtension = "TQS";
    request.mustExist = false;
    const std::optional<std::string> file = AskFile(request);
    if (!file) return;
    const std::filesystem::path path = platform::qt::WithDefaultExtension(*file, "TQS");
    std::string error;
    if (!WriteFile(path, [&](std::ostream& out) { PrintPrograms(frame_.GetSession(), out, false); }, error))
        platform::qt::ShowBox(&frame_, "The script could not be written to " + path.string() + ": " + error,
                              message_box::IconWarning);
}

} // namespace frame
