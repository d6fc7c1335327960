// The registration of the statistics script functions, in three blocks of the built-in function order; the
// library's registration calls each at its place. The session is the one the group tests read their current
// groups from.
#pragma once

class SessionReader;

namespace script {

class FunctionTable;

// StatMean, StatMedian, StatStdDevCorr, StatMAD, StatRank, StatSort, SortLike (integer leader), SortLike
// (VECTOR leader); the grouping forms of the vector-form StatTTestIndep, StatAnova, StatKruskalWallis,
// StatWelchTTestIndep, StatErrorTTestIndep, StatMannWitney; StatBws; then the orientation forms of the six.
void RegisterStatisticsSampleFunctions(FunctionTable& table, SessionReader* session);

// The vector forms of StatTTestPaired, StatWilcoxonPaired, StatPearson, StatSpearman, StatKolmogorovNormal;
// Resample, ResetPermutation, NextPermutation, SetPermutationSeed, GetPermutationSeed.
void RegisterStatisticsPairedAndResamplingFunctions(FunctionTable& table);

// Bonferroni, Sidak, Holm, StepDownSidak, StepupHochberg, BhFdr, ByFdr; PermutPValue2, PermutPValue,
// WyMaxTPValue2, WyMaxTPValue (grouping forms), PermutPValue, WyMaxTPValue ('row' forms); the grouping
// forms of the layer-form StatWelchTTestIndep, StatErrorTTestIndep, StatTTestIndep, StatMannWitney,
// StatAnova, StatKruskalWallis, then their orientation forms; the layer forms of StatTTestPaired,
// StatWilcoxonPaired, StatPearson, StatSpearman, StatKolmogorovNormal.
void RegisterStatisticsCorrectionPermutationAndLayerFunctions(FunctionTable& table, SessionReader* session);

} // namespace script
