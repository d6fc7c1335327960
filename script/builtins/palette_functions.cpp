// The palette functions over the matrix view's graphic parameters and the frame's "db_runscript".
#include "script/builtins/palette_functions.h"

#include <memory>

#include "foundation/arg_string.h"
#include "script/builtins/builtin_strings.h"
#include "script/core/array_type.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/type_registry.h"
#include "session/matrix_repr.h"

using session::Graph;
using session::KPalette;

namespace script {

namespace {

// Type of a reference to a one-dimensional int array, used for the parameter through which the
// colour functions hand back their three channels.
const KType* IntArrayReference() {
    return TypeRegistry::Root().EntryOf(GetType<int>())->RefTypeOfDimension(1);
}

// Gives write access to the result slot, throwing when it has no storage. The cast is unchecked,
// so call it only from functions that declare an int return type, as its three callers do.
int& ResultInt(KObject& result) {
    if (!result.value) ThrowUndefinedReference();
    return *static_cast<int*>(result.value);
}

// The palette of the 1-based number; "Palette number out of range." outside 1 .. count.
const KPalette& PaletteOf(const Graph& graphics, int number) {
    // Widened before subtracting so that the smallest int does not overflow. Number 0 becomes -1
    // and is caught by the sign test, which must come before the cast to unsigned, where -1 would
    // turn into a huge value.
    const long long index = static_cast<long long>(number) - 1;
    if (index < 0 || static_cast<unsigned long long>(index) >= graphics.GetPaletteCount())
        throw KError(LoadResString(kStrPaletteNumberRange));
    const std::shared_ptr<KPalette> palette = graphics.GetPalette(static_cast<std::size_t>(index));
    if (!palette) throw KError(LoadResString(kStrPaletteNumberRange));
    return *palette;
}

// Elements 1, 2 and 3 of the script's array (grown as an index assignment grows it).
void WriteColour(const KObject& argument, ColorRef colour) {
    auto* array = CheckedRef<ArrayValue>::Get(argument);
    // The array type itself, not the reference type of the parameter: the holder wraps the array
    // that CheckedRef has already reached.
    const KType* arrayType = TypeRegistry::Root().EntryOf(GetType<int>())->TypeOfDimension(1);
    KObject holder(array, arrayType);
    const int channels[3] = {colour.Red(), colour.Green(), colour.Blue()};
    for (int i = 1; i <= 3; ++i) {
        // Element takes its index as a script object, which needs the address of an int. Script
        // indices start at 1 and the C++ channels at 0, hence i - 1 in the write below.
        int index = i;
        OwnedObject element;
        holder.Element(element, KObject(&index, GetType<int>()));
        *CheckedRef<int>::Get(element) = ColourPercent(channels[i - 1]);
    }
}

} // namespace

// Maps 0..255 to 0..100 with integer division, which rounds down: 255 gives 100, 254 gives 99, 128
// gives 50 and 2 gives 0. Multiplying first is essential, since byte / 255 would be 0 for
// everything below 255.
int ColourPercent(int byte) {
    return byte * 100 / 255;
}

FrameFunction::FrameFunction(MainFrame* f, std::string name, std::string help)
    : KFunction(std::move(name), std::move(help), 4), frame(f) {}

// Only stores the pointer, without owning it, so a function can be registered with a null graph;
// the error then appears when a script calls it.
GraphFunction::GraphFunction(Graph* g, std::string name, std::string help)
    : KFunction(std::move(name), std::move(help), 0), graphics(g) {}

// The derived Compute methods reach the graph through this accessor, which turns a null pointer
// into a script error.
Graph& GraphFunction::Graphics() const {
    if (!graphics) ThrowUndefinedReference();
    return *graphics;
}

CountPalette::CountPalette(Graph* g)
    : GraphFunction(g, "CountPalette", "Returns the number of palettes present.") {
    // Return type and parameters are declared before BuildSignature, an order the other
    // constructors here keep too.
    SetReturnType<int>();
    BuildSignature();
    AddCategory(Category(kCategoryProgramFlow));
}

void CountPalette::Compute(KObject& result, ArgumentList&) {
    ResultInt(result) = static_cast<int>(Graphics().GetPaletteCount());
}

GetPaletteColour::GetPaletteColour(Graph* g)
    : GraphFunction(g, "GetPaletteColour",
                    "Returns the palette colour in an array of ints (RGB) for palette nr 'palnr' and 'value' "
                    "between 0 and 1.") {
    SetReturnType<int>();
    AddParameter<int>("palNr");
    AddParameter<float>("value");
    // The output parameter: Compute writes red, green and blue into elements 1 to 3 of this array.
    AddParameter(IntArrayReference(), "palNr", true, false);
    BuildSignature();
    AddCategory(Category(kCategoryProgramFlow));
}

void GetPaletteColour::Compute(KObject& result, ArgumentList& arguments) {
    if (!result.value) ThrowUndefinedReference();
    // Palette number and value are both checked before WriteColour runs, so a rejected call leaves
    // the script's array as it was.
    const KPalette& palette = PaletteOf(Graphics(), *CheckedRef<int>::Get(arguments[0]));
    const float value = *CheckedRef<float>::Get(arguments[1]);
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // The bounds 0 and 1 are accepted.
    if (!(value >= 0.0f && value <= 1.0f)) throw KError(LoadResString(kStrPaletteValueRange));
    WriteColour(arguments[2], palette.ColourAt(value));
}

GetPaletteAbsent::GetPaletteAbsent(Graph* g)
    : GraphFunction(
          g, "GetPaletteAbsent",
          "Returns the absent value palette colour in an array of ints (RGB) for palette nr 'palnr'.") {
    SetReturnType<int>();
    AddParameter<int>("palNr");
    AddParameter(IntArrayReference(), "palNr", true, false);
    BuildSignature();
    AddCategory(Category(kCategoryProgramFlow));
}

void GetPaletteAbsent::Compute(KObject& result, ArgumentList& arguments) {
    if (!result.value) ThrowUndefinedReference();
    const KPalette& palette = PaletteOf(Graphics(), *CheckedRef<int>::Get(arguments[0]));
    // Without a value parameter the array is argument 1 here, not 2 as in GetPaletteColour.
    WriteColour(arguments[1], palette.AbsentColour());
}

// Scripts know this function as "GetValuePalette".
GetCurrPalette::GetCurrPalette(Graph* g)
    : GraphFunction(g, "GetValuePalette", "Returns the number of the current value palette.") {
    SetReturnType<int>();
    BuildSignature();
    AddCategory(Category(kCategoryProgramFlow));
}

void GetCurrPalette::Compute(KObject& result, ArgumentList&) {
    // The graph counts palettes from 0 and scripts from 1, so index 0 is reported as 1. PaletteOf
    // subtracts the 1 again, so this number can be passed straight to GetPaletteColour.
    ResultInt(result) = Graphics().valuePalette + 1;
}

GetCurrErrorPalette::GetCurrErrorPalette(Graph* g)
    : GraphFunction(g, "GetErrorPalette", "Returns the number of the current error palette.") {
    SetReturnType<int>();
    BuildSignature();
    AddCategory(Category(kCategoryProgramFlow));
}

void GetCurrErrorPalette::Compute(KObject& result, ArgumentList&) {
    ResultInt(result) = Graphics().errorPalette + 1;
}

// The frame is merely stored, and Compute uses neither it nor the two string arguments.
KRunSelvScript::KRunSelvScript(MainFrame* f) : FrameFunction(f, "db_runscript", "Runs a Selvira script") {
    SetReturnType<std::string>();
    AddParameter(GetRefType<std::string>(), "filename");
    AddParameter(GetRefType<std::string>(), "argument");
    BuildSignature();
    AddCategory(Category(kCategoryProgramFlow));
}

// The linked database program's scripts have no place here: the call succeeds and leaves its result as
// the calculator made it.
void KRunSelvScript::Compute(KObject&, ArgumentList&) {}

// The five palette functions share one graph pointer, which has to stay valid as long as scripts
// can call them.
void RegisterPaletteFunctions(Calculator& calculator, Graph* graphics, MainFrame* frame) {
    calculator.AddFunction(std::make_shared<CountPalette>(graphics), true);
    calculator.AddFunction(std::make_shared<GetPaletteColour>(graphics), true);
    calculator.AddFunction(std::make_shared<GetPaletteAbsent>(graphics), true);
    calculator.AddFunction(std::make_shared<GetCurrPalette>(graphics), true);
    calculator.AddFunction(std::make_shared<GetCurrErrorPalette>(graphics), true);
    calculator.AddFunction(std::make_shared<KRunSelvScript>(frame), true);
}

} // namespace script
