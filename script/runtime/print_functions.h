// Script printing: the process-wide print job, the device it draws on (given by the workbench: the printer,
// a clipboard picture or a picture for the preview) and the twenty-three Prn functions.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "script/core/function_table.h"
#include "script/core/functor.h"

namespace quon {
class Dariviri;
}

namespace script {

struct PrintColour {
    int red = 0, green = 0, blue = 0;
    friend bool operator==(const PrintColour&, const PrintColour&) = default;
};
// Percentages clamped to 0..100, each becoming (int)(value x 2.55).
PrintColour PercentColour(float r, float g, float b);

struct PrintFont {
    std::string face;
    int height = 0;
    // Tenths of a degree.
    int escapement = 0;
    // 700 for bold, 0 for the font mapper's choice.
    int weight = 0;
    bool italic = false;
};
// "Face-Style-Style" with the style words "bold" and "italic" in any case.
PrintFont ParseFontName(const std::string& name, float size, float angle);

struct PrintPoint {
    int x = 0, y = 0;
};

// A drawing surface in logical units of its own, LogicalPerUnit() of them to one unit of the script. Pens,
// brushes and fonts are selected as on a device context: what is selected stays until the next selection.
class ScriptPrintDevice {
public:
    enum Align { kTopLeft, kBaselineLeft, kBaselineRight };
    virtual ~ScriptPrintDevice() = default;
    // The script's coordinates are rounded after this factor, so that a target whose unit is large (the
    // printer's centimetre) keeps the precision of its device.
    virtual double LogicalPerUnit() const { return 1.0; }
    // A width of 0 draws one device pixel wide; `visible` false selects the null pen.
    virtual void SelectPen(bool visible, int width, PrintColour colour) = 0;
    // Null: the target's default font.
    virtual void SelectFont(const PrintFont* font) = 0;
    virtual void SetTextColour(PrintColour colour) = 0;
    virtual void SetTransparentText(bool transparent) = 0;
    virtual void SetTextAlign(Align align) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // Right and bottom outside the filled area.
    virtual void FillRect(int left, int top, int right, int bottom, PrintColour colour) = 0;
    // Outlined with the pen; filled unless `fill` is empty. Right and bottom outside.
    virtual void Ellipse(int left, int top, int right, int bottom, const std::optional<PrintColour>& fill) = 0;
    virtual void Polygon(std::span<const PrintPoint> points, PrintColour fill) = 0;
    virtual void Text(int x, int y, const std::string& text) = 0;
    // Width and height of the text in the current font.
    virtual PrintPoint TextExtent(const std::string& text) = 0;
    // The picture stretched to (x, y, w, h); negative sizes mirror it.
    virtual void Picture(int x, int y, int w, int h, quon::Dariviri& picture) = 0;
    // Printer: ends the page and starts the next one.
    virtual bool NewPage() = 0;
    // Ends the drawing: the printer finishes its document, the clipboard receives the picture (false when
    // it could not), the screen shows the preview with `click` getting each click in page units.
    virtual bool End(const std::function<void(int x, int y)>& click) = 0;
};

// The printer a job chose, as the workbench keeps it.
class PrinterChoice {
public:
    virtual ~PrinterChoice() = default;
};

// The workbench's side of printing; none is installed without a main window.
class ScriptPrintHost {
public:
    virtual ~ScriptPrintHost() = default;
    // The print setup dialog, seeded with `choice` when there is one; false when cancelled.
    virtual bool ChoosePrinter(std::unique_ptr<PrinterChoice>& choice) = 0;
    // The printable area of the chosen printer in millimetres.
    virtual bool PrintableSize(const PrinterChoice& choice, int& widthMm, int& heightMm) = 0;
    // A document "Script print" on the chosen printer with its first page open, in centimetres from the
    // top left of the printable area, y downwards: the unit in which PrnSizeX gives the page.
    virtual std::unique_ptr<ScriptPrintDevice> StartPrinter(const PrinterChoice& choice) = 0;
    // A picture of xsize by ysize centimetres in hundredths of a millimetre, y upwards.
    virtual std::unique_ptr<ScriptPrintDevice> StartClipboard(float xsize, float ysize) = 0;
    // A page of xsize by ysize units for the preview, one unit a screen pixel at zoom 1, y downwards.
    virtual std::unique_ptr<ScriptPrintDevice> StartScreen(float xsize, float ysize) = 0;
};
ScriptPrintHost* InstalledScriptPrintHost();
// Installs `host` (not owned; null: none) and gives the previous one.
ScriptPrintHost* SetScriptPrintHost(ScriptPrintHost* host);

class ScriptPrintJob {
public:
    enum State { kIdle = 0, kPrinter = 1, kClipboard = 2, kScreen = 3 };

    // The job, made when there is none.
    static ScriptPrintJob& Instance();
    // The job; KError "Printing is not initialised" when there is none.
    static ScriptPrintJob& Existing();
    // Destroys the job with everything it holds.
    static void Destroy();

    int StartPrinter();
    int StartClipboard(float xsize, float ysize);
    int StartScreen(float xsize, float ysize);
    int Setup(float& xsize, float& ysize);
    int End();

    // The target; KError "Print error: there is no current print job" while idle.
    ScriptPrintDevice& Device();
    // A coordinate or size of the script in the target's logical units, rounded.
    int Logical(float v);
    void SetLineStyle(float thickness, float r, float g, float b);
    void SetTextStyle(const std::string& font, float size, float angle, float r, float g, float b);
    void FillRect(float x1, float y1, float x2, float y2, float r, float g, float b);
    void Circle(float x, float y, float radius, float r, float g, float b);
    void Text(float x, float y, const std::string& text, bool right);
    void AddPolygonPoint(float x, float y);
    void DrawPolygon(float r, float g, float b);
    void DrawTiff(const std::string& file, float x1, float y1, float x2, float y2);
    void InvokeClick(int x, int y);

    float originX = 0, originY = 0, scale = 1.0f;
    State state = kIdle;
    float pageWidth = 0, pageHeight = 0;
    Functor clickFunction;
    std::vector<PrintPoint> polygon;
    std::unique_ptr<PrinterChoice> printer;

private:
    std::unique_ptr<ScriptPrintDevice> device_;
};

// The text of "PrnScaleDiv": TAB-separated "position;label" entries, empty for an empty range.
std::string ScaleDivision(double minval, double maxval);

// "PrnSetup" to "PrnSetClickFunc" in their registration order.
void RegisterPrintFunctions(FunctionTable& table);

} // namespace script
