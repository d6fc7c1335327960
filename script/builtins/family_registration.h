// The registration of each family of built-in functions, one call per block of the registration order;
// RegisterMathFunctions and RegisterObjectFunctions call them in that order.
#pragma once

class SessionReader;
class SessionChanger;
namespace session {
class Session;
} // namespace session

namespace script {

class FunctionTable;
class Calculator;

// "length", "Add" (two forms), "clear".
void RegisterAnyValueFunctions(FunctionTable& table);
// The integer operators, "Modulo", "max", "min", "abs", "sign".
void RegisterIntegerFunctions(FunctionTable& table);
// The float operators, the one-argument mathematical functions, "log", "^", "sqrt", "pyth", "max", "min".
void RegisterFloatFunctions(FunctionTable& table);
// The measurement operators and functions up to "Element".
void RegisterMeasurementFunctions(FunctionTable& table);
// "tab", "quote", "newline", "true", "false" and the option codes of the analyses.
void RegisterNamedConstants(FunctionTable& table);
// The thirty operators of vectors with measurements and vectors.
void RegisterVectorOperators(FunctionTable& table);
// The seven string operators.
void RegisterStringOperators(FunctionTable& table);
// "Avg", "WeightAvg" over arguments, then over an array (inside the layer block).
void RegisterMeasurementAverages(FunctionTable& table);
// Block 11 of the layer functions, in four runs between which other families stand: the element
// functions; the row and column setters and averages (with the measurement averages); the rows, columns,
// statistics, normalisation and Lowess; the summaries, clipping, ranks, imputation and "Swap".
void RegisterLayerElementFunctions(FunctionTable& table);
void RegisterLayerRowColumnFunctions(FunctionTable& table);
void RegisterLayerTransformFunctions(FunctionTable& table, SessionReader* session);
void RegisterLayerSummaryFunctions(FunctionTable& table);
// "LayerToFile", "LayerFromFile", "LayerToFile" with keys.
void RegisterLayerFileFunctions(FunctionTable& table, SessionReader* session);
// "SymEigenVal".
void RegisterMatrixFunctions(FunctionTable& table);

} // namespace script
