// Script printing: the process-wide print job and the twenty-three Prn functions.
#include "script/runtime/print_functions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "foundation/axis_ticks.h"
#include "foundation/dariviri.h"
#include "foundation/progress_link.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/type_registry.h"
#include "script/runtime/runtime_function.h"

namespace script {

namespace {

// Lets scripts draw a page through one print job per process, onto a printer, the clipboard or a
// screen preview. An installed host supplies the device; a start function creates the job and
// gives it that device, the drawing functions use it, and PrnEnd finishes the output and destroys
// the job. Positions pass through Logical, which converts them to device units, and colours arrive
// as percentages. Most functions fail with a KError when there is no job, so a script has to start
// first. Functions that may open a window hide the progress window meanwhile.
std::atomic<ScriptPrintHost*> printHost{nullptr};
// Owns the job through a raw pointer: Instance creates it, Destroy deletes it, and null means that
// there is none.
std::atomic<ScriptPrintJob*> jobHolder{nullptr};
// Serialises creating and destroying the job. Plain lookups do not take it and rely on the atomic
// pointer.
std::mutex jobMutex;

constexpr const char* kNoJob = "Print error: there is no current print job";

// Rounds to the nearest whole number with halves going away from zero: 2.5 gives 3 and -2.5 gives
// -3.
int PrnRound(float v) {
    return static_cast<int>(std::lround(v));
}

int PercentByte(float v) {
    // Written as a negated test so that NaN, for which each comparison is false, also ends up as 0
    // and does not reach the cast to int.
    if (!(v >= 0)) v = 0;
    if (v > 100) v = 100;
    // The cast drops the fraction, so 50 percent gives 127.
    return static_cast<int>(v * 2.55);
}

// Changes only A to Z and does not depend on the locale; other bytes, such as those of accented
// letters, stay as they are.
std::string PrnLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

PrintColour PercentColour(float r, float g, float b) {
    return {PercentByte(r), PercentByte(g), PercentByte(b)};
}

// Splits a name at its hyphens into a face and up to two style words: "Arial-Bold-Italic" gives
// face "Arial", weight 700 and italic. A name that is empty or starts with a hyphen leaves the
// face at the default of PrintFont.
PrintFont ParseFontName(const std::string& name, float size, float angle) {
    PrintFont font;
    std::vector<std::string> parts;
    std::string current;
    for (char c : name) {
        if (c == '-') {
            // A leading or doubled "-" ends the reading, as an empty part does.
            if (current.empty()) break;
            parts.push_back(current);
            current.clear();
            // Three parts are enough, so what follows a third hyphen is ignored.
            if (parts.size() == 3) break;
        } else {
            current.push_back(c);
        }
    }
    // The last part has no hyphen behind it and is added here. In "Arial-Bold" this is what
    // delivers "Bold".
    if (!current.empty() && parts.size() < 3) parts.push_back(current);
    for (std::string& p : parts)
        if (p.size() > 999) p.resize(999);
    if (!parts.empty()) font.face = parts[0];
    // Starts at 1 because part 0 is the face, even if it reads "Bold". The style words may come in
    // either order, and unknown ones are ignored.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string word = PrnLower(parts[i]);
        if (word == "bold") font.weight = 700;
        if (word == "italic") font.italic = true;
    }
    // Only the rounded size; SetTextStyle replaces it with the height in device units.
    font.height = PrnRound(size);
    // Ten times the angle with the fraction dropped, so 12.34 becomes 123.
    font.escapement = static_cast<int>(angle * 10);
    return font;
}

ScriptPrintHost* InstalledScriptPrintHost() {
    return printHost.load();
}

// Returns the host that was installed before, so a caller can restore it; null removes the host.
// The pointer is only borrowed and is not deleted here.
ScriptPrintHost* SetScriptPrintHost(ScriptPrintHost* host) {
    return printHost.exchange(host);
}

ScriptPrintJob& ScriptPrintJob::Instance() {
    // The usual case finds the job without locking. The second look under the lock is needed
    // because another thread may have created the job between the first look and the lock, and a
    // second job would then replace it.
    if (ScriptPrintJob* job = jobHolder.load()) return *job;
    std::lock_guard lock(jobMutex);
    if (ScriptPrintJob* job = jobHolder.load()) return *job;
    auto* job = new ScriptPrintJob();
    jobHolder.store(job);
    return *job;
}

// For functions that need a job already started: unlike Instance it never creates one, so drawing
// before a start function fails with an error.
ScriptPrintJob& ScriptPrintJob::Existing() {
    ScriptPrintJob* job = jobHolder.load();
    if (!job) throw KError("Printing is not initialised");
    return *job;
}

// The pointer is cleared before the job is deleted, and calling this without a job does nothing.
// References obtained from Instance or Existing must not be used afterwards.
void ScriptPrintJob::Destroy() {
    std::lock_guard lock(jobMutex);
    delete jobHolder.exchange(nullptr);
}

// The gate for drawing: it throws unless a device is there and the job is not idle. Some callers
// use it for that check alone.
ScriptPrintDevice& ScriptPrintJob::Device() {
    if (state == kIdle || !device_) throw KError(kNoJob);
    return *device_;
}

// Starts a printer job or, if one is running, a new page in it. It returns 1 on success and 0 when
// there is no host, the choice of printer fails, the device cannot be made or a screen job is
// active; a clipboard job is an error.
int ScriptPrintJob::StartPrinter() {
    ScriptPrintHost* host = InstalledScriptPrintHost();
    if (!host) return 0;
    switch (state) {
    case kPrinter:
        return device_->NewPage() ? 1 : 0;
    case kClipboard:
        throw KError("Print error: already printing to the clipboard");
    case kScreen:
        return 0;
    case kIdle:
        break;
    }
    if (!host->ChoosePrinter(printer) || !printer) return 0;
    std::unique_ptr<ScriptPrintDevice> device = host->StartPrinter(*printer);
    if (!device) return 0;
    int widthMm = 0, heightMm = 0;
    host->PrintableSize(*printer, widthMm, heightMm);
    // The division is done on ints, so the page size is in whole centimetres: 287 mm gives 28.
    pageWidth = static_cast<float>(widthMm / 10);
    pageHeight = static_cast<float>(heightMm / 10);
    // Device and state change only at this point, after the steps that can fail, so a failed start
    // leaves the job idle.
    device_ = std::move(device);
    state = kPrinter;
    return 1;
}

// Without a host the answer is 0 even if a job is running. With one, a running job of whatever
// kind is an error, since there are no further pages as there are for the printer.
int ScriptPrintJob::StartClipboard(float xsize, float ysize) {
    ScriptPrintHost* host = InstalledScriptPrintHost();
    if (!host) return 0;
    if (state != kIdle) throw KError("Print error: already printing");
    std::unique_ptr<ScriptPrintDevice> device = host->StartClipboard(xsize, ysize);
    if (!device) return 0;
    device_ = std::move(device);
    pageWidth = xsize;
    pageHeight = ysize;
    state = kClipboard;
    return 1;
}

// Follows the same steps as StartClipboard: the page takes the size the script asked for, and a
// device that cannot be made gives 0 and leaves the job idle.
int ScriptPrintJob::StartScreen(float xsize, float ysize) {
    ScriptPrintHost* host = InstalledScriptPrintHost();
    if (!host) return 0;
    if (state != kIdle) throw KError("Print error: already printing");
    std::unique_ptr<ScriptPrintDevice> device = host->StartScreen(xsize, ysize);
    if (!device) return 0;
    device_ = std::move(device);
    pageWidth = xsize;
    pageHeight = ysize;
    state = kScreen;
    return 1;
}

// Lets the user choose the printer and reports its printable size in whole centimetres. The
// outputs are written only on success, and neither the state nor the device of the job changes.
int ScriptPrintJob::Setup(float& xsize, float& ysize) {
    ScriptPrintHost* host = InstalledScriptPrintHost();
    if (!host) return 0;
    if (!host->ChoosePrinter(printer) || !printer) return 0;
    int widthMm = 0, heightMm = 0;
    if (!host->PrintableSize(*printer, widthMm, heightMm)) return 0;
    xsize = static_cast<float>(widthMm / 10);
    ysize = static_cast<float>(heightMm / 10);
    return 1;
}

// Finishes the output and returns the job to idle. Ending a job that has nothing open counts as
// success and gives 1, but without a host the answer is 0.
int ScriptPrintJob::End() {
    if (!InstalledScriptPrintHost()) return 0;
    if (!device_ || state == kIdle) {
        state = kIdle;
        return 1;
    }
    // Pen and font are set back while the device still exists, before its End is called.
    device_->SelectPen(true, 0, {});
    device_->SelectFont(nullptr);
    if (state == kClipboard) {
        // The throw comes before the device is released and the state cleared, so after it the job
        // still counts as a clipboard job.
        if (!device_->End({})) throw KError("Print error: the clipboard is currently not available");
    } else if (state == kScreen) {
        // While the preview is shown the job is idle: drawing from the click function fails clearly.
        state = kIdle;
        // Clicks in the preview come back through this callback as device coordinates and are
        // passed on to the script's click function. It captures the job itself, so the job has to
        // outlive the preview.
        device_->End([this](int x, int y) { InvokeClick(x, y); });
    } else {
        device_->End({});
    }
    device_.reset();
    state = kIdle;
    return 1;
}

// Converts a script length to device units, rounded to the nearest: 0.25 at 10 units gives 2.5 and
// so 3. It needs a device for the factor and throws without a current job.
int ScriptPrintJob::Logical(float v) {
    return static_cast<int>(std::lround(static_cast<double>(v) * Device().LogicalPerUnit()));
}

void ScriptPrintJob::SetLineStyle(float thickness, float r, float g, float b) {
    ScriptPrintDevice& d = Device();
    const PrintColour c = PercentColour(r, g, b);
    // A thickness of zero or less selects no pen, and drawing then goes without lines; a positive
    // one is converted to device units.
    if (thickness <= 0)
        d.SelectPen(false, 0, c);
    else
        d.SelectPen(true, Logical(thickness), c);
}

void ScriptPrintJob::SetTextStyle(const std::string& font, float size, float angle, float r, float g, float b) {
    ScriptPrintDevice& d = Device();
    const PrintColour c = PercentColour(r, g, b);
    PrintFont f = ParseFontName(font, size, angle);
    // Replaces the height set by ParseFontName, which knows nothing of the device, with one in
    // device units.
    f.height = Logical(size);
    d.SelectFont(&f);
    d.SetTextColour(c);
    d.SetTransparentText(true);
    // Text relies on this alignment as the normal one and returns to it after right-aligned
    // output.
    d.SetTextAlign(ScriptPrintDevice::kBaselineLeft);
}

void ScriptPrintJob::FillRect(float x1, float y1, float x2, float y2, float r, float g, float b) {
    // The far corner is moved out by one unit, so a rectangle whose corners coincide still has an
    // extent: 10 to 10 becomes 10 to 11.
    Device().FillRect(Logical(x1), Logical(y1), Logical(x2) + 1, Logical(y2) + 1, PercentColour(r, g, b));
}

void ScriptPrintJob::Circle(float x, float y, float radius, float r, float g, float b) {
    ScriptPrintDevice& d = Device();
    std::optional<PrintColour> fill;
    // Only when all three values are negative is the circle left unfilled. With -1, 0, 0 it is
    // filled, and the negative value counts as 0.
    if (!(r < 0 && g < 0 && b < 0)) fill = PercentColour(r, g, b);
    d.Ellipse(Logical(x - radius), Logical(y - radius), Logical(x + radius) + 1, Logical(y + radius) + 1,
              fill);
}

void ScriptPrintJob::Text(float x, float y, const std::string& text, bool right) {
    ScriptPrintDevice& d = Device();
    // Right alignment applies to this one text. Without the reset below, later calls for
    // left-aligned text would come out right-aligned.
    if (right) d.SetTextAlign(ScriptPrintDevice::kBaselineRight);
    d.Text(Logical(x), Logical(y), text);
    if (right) d.SetTextAlign(ScriptPrintDevice::kBaselineLeft);
}

void ScriptPrintJob::AddPolygonPoint(float x, float y) {
    // Points are converted as they are added, so a current job is needed already here and not only
    // when the polygon is drawn.
    polygon.push_back({Logical(x), Logical(y)});
}

void ScriptPrintJob::DrawPolygon(float r, float g, float b) {
    // Fetched before the list is touched: without a current job this throws and the points are
    // kept. After drawing, the list is emptied and its memory given back, so the next polygon
    // starts afresh.
    ScriptPrintDevice& d = Device();
    if (!polygon.empty()) d.Polygon(polygon, PercentColour(r, g, b));
    polygon.clear();
    polygon.shrink_to_fit();
}

void ScriptPrintJob::DrawTiff(const std::string& file, float fx1, float fy1, float fx2, float fy2) {
    ScriptPrintDevice& d = Device();
    quon::Dariviri picture(file);
    // The reader's own message is preferred. The test below catches a picture that gave no message
    // but has no usable size, which would otherwise lead to a division by zero.
    if (!picture.ErrorText().empty()) throw KError(picture.ErrorText());
    if (!picture.Loaded() || picture.Width() <= 0 || picture.Height() <= 0)
        throw KError("The picture could not be read");
    const int x1 = Logical(fx1), y1 = Logical(fy1), x2 = Logical(fx2), y2 = Logical(fy2);
    int w = x2 - x1, h = y2 - y1;
    const double W = picture.Width(), H = picture.Height();
    // The box is shrunk on one side so that the picture keeps its proportions, anchored at the
    // first corner. For a 400 by 400 picture in a box of 200 by 100 the factors are 0.5 and 0.25,
    // so the width becomes 0.25 * 400 = 100.
    const double sx = w / W;
    double sy = h / H;
    // Corners may be given in reverse, which makes a side negative. The factors are compared by
    // size alone, and the sign is put back so that the direction stays.
    const auto sign = [](int v) { return v < 0 ? -1 : 1; };
    if (std::fabs(sx) < std::fabs(sy)) h = sign(h) * static_cast<int>(std::fabs(sx * H));
    // Worked out again because the height may just have changed; the second test must compare
    // against the new value.
    sy = h / H;
    if (std::fabs(sx) > std::fabs(sy)) w = sign(w) * static_cast<int>(std::fabs(sy * W));
    d.Picture(x1, y1, w, h, picture);
}

// Passes the clicked position to the script function as two ints. Without a function set, clicks
// are ignored.
void ScriptPrintJob::InvokeClick(int x, int y) {
    if (clickFunction.Empty()) return;
    OwnedObject ax(GetType<int>()), ay(GetType<int>());
    *static_cast<int*>(ax.value) = x;
    *static_cast<int*>(ay.value) = y;
    const KObject* arguments[] = {&ax, &ay};
    // The function's own result is discarded, and it runs with a fresh progress link because the
    // one of PrnEnd is not available here.
    clickFunction.InvokeDiscarding(arguments, ProgressLink());
}

std::string ScaleDivision(double minval, double maxval) {
    std::string text;
    // Equal or reversed limits and NaN give an empty text, which also keeps the division below
    // away from zero.
    if (!(maxval > minval)) return text;
    // The generator walks a range widened a little, so that the last tick is not lost to rounding; each
    // entry gives the tick's place in the range asked for.
    AxisTicks ticks(minval, maxval);
    const double lo = ticks.Minimum(), span = ticks.Maximum() - ticks.Minimum();
    double position = 0;
    int kind = 0;
    std::string label;
    // The text has room for this many characters; later ticks are left out.
    constexpr std::size_t kRoom = 1999;
    while (ticks.NextTick(position, kind, label)) {
        char number[64];
        // Turns the place in the widened range into a value and then into a fraction of the range
        // asked for. With limits 0 and 10 a tick at the value 5 gives 0.5000.
        double relative = (lo + position * span - minval) / (maxval - minval);
        // Rounding can leave a tiny negative number for the first tick, which would print as
        // "-0.0000".
        if (std::fabs(relative) < 1e-9) relative = 0;
        std::snprintf(number, sizeof number, "%0.4lf", relative);
        std::string entry = text.empty() ? std::string() : std::string("\t");
        entry += number;
        entry += ';';
        // Only ticks of kind 2 carry their label after the semicolon; others end with it, as in
        // "0.5000;". Entries are separated by tabs.
        if (kind == 2) entry += label;
        // Tested before appending, so an entry is either complete or absent, and the first one
        // that does not fit ends the list.
        if (text.size() + entry.size() > kRoom) break;
        text += entry;
    }
    return text;
}

namespace {

// The setup dialog or the preview may open: the progress window steps aside meanwhile.
template <class F> int WithProgressHidden(const ProgressLink& progress, F work) {
    // The window is shown again on both ways out, after the result and after an exception, which
    // is then passed on. Without the catch, a failed start would leave the progress window hidden.
    progress.ShowProgress(false);
    int result = 0;
    try {
        result = work();
    } catch (...) {
        progress.ShowProgress(true);
        throw;
    }
    progress.ShowProgress(true);
    return result;
}

// Common ground of the print functions: it sets the category and offers short helpers to declare
// and read arguments. Parameters get their index in the order of declaration, so the indexes in
// Compute must follow the order of the Floats and Text calls.
class PrintFunction : public KFunction {
protected:
    PrintFunction(std::string name, std::string help) : KFunction(std::move(name), std::move(help), 0) {
        rt::AddCategories(*this, {kCategoryPrinting});
    }
    void Floats(std::initializer_list<const char*> names) {
        for (const char* n : names)
            AddParameter(GetType<float>(), n);
    }
    void Text(const char* name) { AddParameter(GetRefType<std::string>(), name); }
    static float F(ArgumentList& a, std::size_t i) { return rt::Arg<float>(a, i); }
    static const std::string& S(ArgumentList& a, std::size_t i) { return rt::Arg<std::string>(a, i); }
    static void One(KObject& result) { rt::Result<int>(result) = 1; }
};

// The drawing functions: integer result 1 once the job has drawn.
class DrawingFunction : public PrintFunction {
protected:
    DrawingFunction(std::string name, std::string help) : PrintFunction(std::move(name), std::move(help)) {
        SetReturnType<int>();
    }
};

class Prn_setup : public PrintFunction {
public:
    Prn_setup() : PrintFunction("PrnSetup", "Obtains printer setup information") {
        SetReturnType<int>();
        AddParameter(GetRefType<float>(), "xsize", true, false);
        AddParameter(GetRefType<float>(), "ysize", true, false);
    }
    void Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) override {
        float& x = rt::Arg<float>(a, 0);
        float& y = rt::Arg<float>(a, 1);
        int& r = rt::Result<int>(result);
        // Set before the early return: without a host the script gets 0, whereas a missing job is
        // an error from Existing.
        r = 0;
        if (!InstalledScriptPrintHost()) return;
        ScriptPrintJob& job = ScriptPrintJob::Existing();
        r = WithProgressHidden(progress, [&] { return job.Setup(x, y); });
    }
    void Compute(KObject&, ArgumentList&) override {}
};

// Creates the job if there is none. Calling it again during a printer job begins the next page, so
// a script uses it once for each page.
class Prn_startpage : public PrintFunction {
public:
    Prn_startpage() : PrintFunction("PrnStartPage", "Initialises a new pages and starts printing") {
        SetReturnType<int>();
    }
    void Evaluate(KObject& result, ArgumentList&, const ProgressLink& progress) override {
        int& r = rt::Result<int>(result);
        ScriptPrintJob& job = ScriptPrintJob::Instance();
        r = WithProgressHidden(progress, [&] { return job.StartPrinter(); });
    }
    void Compute(KObject&, ArgumentList&) override {}
};

class Prn_startclipboard : public PrintFunction {
public:
    Prn_startclipboard() : PrintFunction("PrnStartClipboard", "Initialises printing to the Windows Clipboard") {
        SetReturnType<int>();
        Floats({"xsize", "ysize"});
    }
    // Works in Compute, as it does not hide the progress window. Instance creates the job here,
    // and a second start while a job is running throws.
    void Compute(KObject& result, ArgumentList& a) override {
        const float x = F(a, 0), y = F(a, 1);
        rt::Result<int>(result) = ScriptPrintJob::Instance().StartClipboard(x, y);
    }
};

// Only prepares the preview; the window itself belongs to PrnEnd, which ends the device and
// receives the clicks.
class Prn_startscreen : public PrintFunction {
public:
    Prn_startscreen() : PrintFunction("PrnStartScreen", "Initialises printing for screen preview") {
        SetReturnType<int>();
        Floats({"xsize", "ysize"});
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float x = F(a, 0), y = F(a, 1);
        rt::Result<int>(result) = ScriptPrintJob::Instance().StartScreen(x, y);
    }
};

class Prn_end : public PrintFunction {
public:
    Prn_end() : PrintFunction("PrnEnd", "Ends printing and executes the print job") { SetReturnType<int>(); }
    void Evaluate(KObject& result, ArgumentList&, const ProgressLink& progress) override {
        int& r = rt::Result<int>(result);
        ScriptPrintJob& job = ScriptPrintJob::Existing();
        r = WithProgressHidden(progress, [&] { return job.End(); });
        // Has to follow End, since `job` refers to the object deleted here. Polygon points, the
        // click function and the page size go with it. If End throws, this line is not reached and
        // the job stays.
        ScriptPrintJob::Destroy();
    }
    void Compute(KObject&, ArgumentList&) override {}
};

class Prn_translate : public DrawingFunction {
public:
    Prn_translate() : DrawingFunction("PrnTranslate", "Sets the origin of the drawing to a different point") {
        Floats({"x", "y", "scale"});
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float x = F(a, 0), y = F(a, 1), s = F(a, 2);
        ScriptPrintJob& job = ScriptPrintJob::Existing();
        // Called only for its check, so that the values cannot be set without a current job.
        job.Device();
        job.originX = x;
        job.originY = y;
        // Zero and negative scales are stored as 1e-20, so the stored scale cannot be zero.
        job.scale = s < 1e-20f ? 1e-20f : s;
        One(result);
    }
};

// One class for both directions: x_ selects the name, the help text and the value returned. The
// size is the one recorded when the job was started.
class Prn_pagesize : public PrintFunction {
public:
    explicit Prn_pagesize(bool x)
        : PrintFunction(x ? "PrnSizeX" : "PrnSizeY",
                        x ? "Returns the width of the page (in cm)" : "Returns the height of the page (in cm)"),
          x_(x) {
        SetReturnType<float>();
    }
    void Compute(KObject& result, ArgumentList&) override {
        ScriptPrintJob& job = ScriptPrintJob::Existing();
        job.Device();
        rt::Result<float>(result) = x_ ? job.pageWidth : job.pageHeight;
    }

private:
    bool x_;
};

// Exists because AddPrint builds function objects without arguments; the direction therefore has
// to be fixed by the type.
class Prn_pagesizex : public Prn_pagesize {
public:
    Prn_pagesizex() : Prn_pagesize(true) {}
};
class Prn_pagesizey : public Prn_pagesize {
public:
    Prn_pagesizey() : Prn_pagesize(false) {}
};

class Prn_linestyle : public DrawingFunction {
public:
    Prn_linestyle() : DrawingFunction("PrnLinestyle", "Sets the thickness (in cm) and color (r,g,b, in %)") {
        Floats({"thickness", "r", "g", "b"});
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float t = F(a, 0), r = F(a, 1), g = F(a, 2), b = F(a, 3);
        ScriptPrintJob::Existing().SetLineStyle(t, r, g, b);
        One(result);
    }
};

class Prn_textstyle : public DrawingFunction {
public:
    Prn_textstyle() : DrawingFunction("PrnTextstyle", "Sets the font (e.g. Arial, Arial-Bold, Arial-Italic)") {
        Text("fontname");
        Floats({"size", "angle", "r", "g", "b"});
    }
    void Compute(KObject& result, ArgumentList& a) override {
        // The font name is declared first, so it is argument 0 and the numbers begin at 1.
        const std::string& font = S(a, 0);
        const float size = F(a, 1), angle = F(a, 2), r = F(a, 3), g = F(a, 4), b = F(a, 5);
        ScriptPrintJob::Existing().SetTextStyle(font, size, angle, r, g, b);
        One(result);
    }
};

class Prn_moveto : public DrawingFunction {
public:
    Prn_moveto() : DrawingFunction("PrnMoveto", "Moves the cursor to a new position") { Floats({"x", "y"}); }
    void Compute(KObject& result, ArgumentList& a) override {
        const float x = F(a, 0), y = F(a, 1);
        ScriptPrintJob& job = ScriptPrintJob::Existing();
        // Both coordinates are converted before the device is told; Device() and Logical() each
        // throw when there is no current job.
        job.Device().MoveTo(job.Logical(x), job.Logical(y));
        One(result);
    }
};

class Prn_lineto : public DrawingFunction {
public:
    Prn_lineto() : DrawingFunction("PrnLineto", "Draws a line from the cursor to a new position") {
        Floats({"x", "y"});
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float x = F(a, 0), y = F(a, 1);
        ScriptPrintJob& job = ScriptPrintJob::Existing();
        job.Device().LineTo(job.Logical(x), job.Logical(y));
        One(result);
    }
};

class Prn_fillrect : public DrawingFunction {
public:
    Prn_fillrect() : DrawingFunction("PrnFillRect", "Draws a rectangle in a specific color") {
        Floats({"x1", "y1", "x2", "y2", "r", "g", "b"});
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float x1 = F(a, 0), y1 = F(a, 1), x2 = F(a, 2), y2 = F(a, 3), r = F(a, 4), g = F(a, 5), b = F(a, 6);
        ScriptPrintJob::Existing().FillRect(x1, y1, x2, y2, r, g, b);
        One(result);
    }
};

class Prn_circle : public DrawingFunction {
public:
    Prn_circle() : DrawingFunction("PrnCircle", "Draws a circle and fills in a specific color") {
        Floats({"x1", "y1", "radius", "r", "g", "b"});
    }
    void Compute(KObject& result, ArgumentList& a) override {
        // The first two values are the centre of the circle, in spite of the names x1 and y1: the
        // job subtracts and adds the radius around them.
        const float x = F(a, 0), y = F(a, 1), rad = F(a, 2), r = F(a, 3), g = F(a, 4), b = F(a, 5);
        ScriptPrintJob::Existing().Circle(x, y, rad, r, g, b);
        One(result);
    }
};

// Serves "PrnText" and "PrnTextRight". The coordinates are declared before the text, which is
// therefore argument 2.
class Prn_text : public DrawingFunction {
public:
    explicit Prn_text(bool right = false)
        : DrawingFunction(right ? "PrnTextRight" : "PrnText",
                          right ? "Displays a text string (right aligned)" : "Displays a text string"),
          right_(right) {
        Floats({"x", "y"});
        Text("text");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float x = F(a, 0), y = F(a, 1);
        const std::string& text = S(a, 2);
        ScriptPrintJob::Existing().Text(x, y, text, right_);
        One(result);
    }

private:
    bool right_;
};

class Prn_textright : public Prn_text {
public:
    Prn_textright() : Prn_text(true) {}
};

class Prn_textsize : public PrintFunction {
public:
    explicit Prn_textsize(bool x)
        : PrintFunction(x ? "PrnTextSizeX" : "PrnTextSizeY",
                        x ? "Returns the width of a text string" : "Returns the height of a text string"),
          x_(x) {
        SetReturnType<float>();
        Text("text");
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& text = S(a, 0);
        ScriptPrintDevice& device = ScriptPrintJob::Existing().Device();
        const PrintPoint size = device.TextExtent(text);
        // The reverse of Logical: an extent of 300 units at 100 units each comes back as 3. A
        // current job is needed, because both the extent and the factor come from its device.
        rt::Result<float>(result) = static_cast<float>((x_ ? size.x : size.y) / device.LogicalPerUnit());
    }

private:
    bool x_;
};

class Prn_textsizeX : public Prn_textsize {
public:
    Prn_textsizeX() : Prn_textsize(true) {}
};
class Prn_textsizeY : public Prn_textsize {
public:
    Prn_textsizeY() : Prn_textsize(false) {}
};

// Points gather in the job until PrnPolygonDraw uses them up, so points from separate calls form
// one polygon.
class Prn_PolygonPoint : public DrawingFunction {
public:
    Prn_PolygonPoint() : DrawingFunction("PrnPolygonPoint", "Adds a point to the current polygon") {
        Floats({"x", "y"});
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float x = F(a, 0), y = F(a, 1);
        ScriptPrintJob::Existing().AddPolygonPoint(x, y);
        One(result);
    }
};

// The three values are the fill colour in percent. Calling it with no points collected draws
// nothing and still answers 1.
class Prn_PolygonDraw : public DrawingFunction {
public:
    Prn_PolygonDraw() : DrawingFunction("PrnPolygonDraw", "Draw the current polygon and fills it in a color") {
        Floats({"r", "g", "b"});
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float r = F(a, 0), g = F(a, 1), b = F(a, 2);
        ScriptPrintJob::Existing().DrawPolygon(r, g, b);
        One(result);
    }
};

class Prn_TIFF : public DrawingFunction {
public:
    Prn_TIFF() : DrawingFunction("PrnTIFF", "Prints a TIFF image in a bounding box") {
        Text("filename");
        Floats({"x1", "y1", "x2", "y2"});
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& file = S(a, 0);
        // The two corners span the box that the picture must fit into; DrawTiff may use less of it
        // to keep the proportions.
        const float x1 = F(a, 1), y1 = F(a, 2), x2 = F(a, 3), y2 = F(a, 4);
        ScriptPrintJob::Existing().DrawTiff(file, x1, y1, x2, y2);
        One(result);
    }
};

// Only calculates and does not touch the job, so it works before a start function and without a
// host.
class Prn_scale : public PrintFunction {
public:
    Prn_scale() : PrintFunction("PrnScaleDiv", "Returns a scale division (TAB-delimited)") {
        SetReturnType<std::string>();
        Floats({"minval", "maxval"});
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float lo = F(a, 0), hi = F(a, 1);
        rt::Result<std::string>(result) = ScaleDivision(lo, hi);
    }
};

class PrnSetClickFunc : public PrintFunction {
public:
    PrnSetClickFunc() : PrintFunction("PrnSetClickFunc", "Sets a click handler function") {
        SetReturnType<int>();
        AddParameter(GetType<Functor>(), "f");
    }
    void Compute(KObject&, ArgumentList& a) override {
        const Functor& f = rt::Arg<Functor>(a, 0);
        // Kept in the job, so it has to be set after a start function and before PrnEnd, and set
        // again for the next job. Only the screen preview calls it.
        ScriptPrintJob::Existing().clickFunction = f;
    }
};

// Needs a function class that can be built without arguments, which is why the two-way classes
// have small subclasses.
template <class F> void AddPrint(FunctionTable& t) {
    t.Add(std::make_shared<F>());
}

} // namespace

// A new print function needs a line here to reach scripts, and the order of the lines is the order
// in which they are added to the table.
void RegisterPrintFunctions(FunctionTable& t) {
    AddPrint<Prn_setup>(t);
    AddPrint<Prn_startpage>(t);
    AddPrint<Prn_startclipboard>(t);
    AddPrint<Prn_startscreen>(t);
    AddPrint<Prn_end>(t);
    AddPrint<Prn_translate>(t);
    AddPrint<Prn_pagesizex>(t);
    AddPrint<Prn_pagesizey>(t);
    AddPrint<Prn_linestyle>(t);
    AddPrint<Prn_textstyle>(t);
    AddPrint<Prn_moveto>(t);
    AddPrint<Prn_lineto>(t);
    AddPrint<Prn_fillrect>(t);
    AddPrint<Prn_circle>(t);
    AddPrint<Prn_text>(t);
    AddPrint<Prn_textright>(t);
    AddPrint<Prn_textsizeX>(t);
    AddPrint<Prn_textsizeY>(t);
    AddPrint<Prn_PolygonPoint>(t);
    AddPrint<Prn_PolygonDraw>(t);
    AddPrint<Prn_TIFF>(t);
    AddPrint<Prn_scale>(t);
    AddPrint<PrnSetClickFunc>(t);
}

} // namespace script
