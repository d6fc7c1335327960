// Script functions of the main window rather than the session: the bases of functions that hold the main
// frame or a set of graphic parameters, the palette functions that read the matrix view's colour palettes,
// and "db_runscript". The frame registers them in the user scope after it has created the session.
#pragma once

#include "script/core/function.h"

namespace session {
class Graph;
} // namespace session
class MainFrame;

namespace script {

class Calculator;

// A function that acts on the main window (not owned; the frame outlives its functions).
class FrameFunction : public KFunction {
public:
    FrameFunction(MainFrame* frame, std::string name, std::string help);

protected:
    MainFrame* frame;
};

// A function that reads a set of graphic parameters: their palette list and current palettes.
class GraphFunction : public KFunction {
public:
    GraphFunction(session::Graph* graphics, std::string name, std::string help);

protected:
    session::Graph& Graphics() const;
    session::Graph* graphics;
};

// "CountPalette"().
class CountPalette : public GraphFunction {
public:
    explicit CountPalette(session::Graph* graphics);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "GetPaletteColour"(palNr, value, rgb[]): elements 1 to 3 get red, green and blue as percentages
// (byte * 100 / 255, truncated). The palette number is checked before the value; [0, 1] is inclusive and
// a value that is not a number is refused like one outside it.
class GetPaletteColour : public GraphFunction {
public:
    explicit GetPaletteColour(session::Graph* graphics);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "GetPaletteAbsent"(palNr, rgb[]): the palette's colour of absent values, as above.
class GetPaletteAbsent : public GraphFunction {
public:
    explicit GetPaletteAbsent(session::Graph* graphics);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "GetValuePalette"(), "GetErrorPalette"(): the current palettes, numbered from 1.
class GetCurrPalette : public GraphFunction {
public:
    explicit GetCurrPalette(session::Graph* graphics);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class GetCurrErrorPalette : public GraphFunction {
public:
    explicit GetCurrErrorPalette(session::Graph* graphics);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "db_runscript"(filename, argument): does nothing and succeeds; its result stays unset.
class KRunSelvScript : public FrameFunction {
public:
    explicit KRunSelvScript(MainFrame* frame);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The five palette functions on the graphic parameters and "db_runscript", in their order, added to the
// user scope as the frame adds its functions.
void RegisterPaletteFunctions(Calculator& calculator, session::Graph* graphics, MainFrame* frame);

// The percentage of a colour byte: byte * 100 / 255 in integer arithmetic.
int ColourPercent(int byte);

} // namespace script
