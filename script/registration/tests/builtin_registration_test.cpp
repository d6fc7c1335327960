// The registration lists of a session: which names each scope holds and how often, the order of overloads
// that scripts rely on, the case-blind lookup and the protection of built-in functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/progress_link.h"
#include "foundation/testing/temp_dir.h"
#include "script/builtins/script_trust.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "script/core/operator_functions.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "script/registration/tests/registration_test_support.h"
#include "script/runtime/mail_link.h"
#include "session/session.h"

using session::Session;
using session::SetSessionFunctionRegistration;

namespace {

using script::FunctionList;
using testing_support::LibraryInstalled;
using testing_support::RunText;

// The names of the built-in scope, block by block in registration order (the families that are built).
const char* const kBuiltinBlocks[] = {
    // 1
    "length Add Add clear",
    // 2
    "+ - * / == <> > >= < <= - + Modulo max min abs sign",
    // 3
    "+ - * / == <> > >= < <= - + exp abs floor sign sin cos tan asin acos atan log ^ sqrt pyth max min",
    // 4
    "+ - * / == <> > >= < <= - + Value GetError exp log abs IsDefined ^ sqrt Element",
    // 5
    "tab quote newline AllOtherGroups_ GenesFunc_ ArraysFunc_ true false statTestSimFunc_ "
    "StatTestNotSimFunc_ statTestTestValueFunc_ statTestpValueFunc_ statTestUnweightedFunc_ "
    "statTestWeightedFunc_ clustAlgoFunc_0 clustAlgoFunc_1 clustAlgoFunc_2 clustAlgoFunc_3 clustAlgoFunc_4 "
    "clustAlgoFunc_5 clustAlgoFunc_6 clustMetricFunc_0 clustMetricFunc_1 clustMetricFunc_2 clustMetricFunc_3 "
    "clustMetricFunc_4 clustMetricFunc_5 clustMetricFunc_6 CustomSimil pcaQuantFunc_1 pcaMeanRowFunc_1 "
    "pcaStddevRowFunc_1 pcaMeanColFunc_1 pcaStddevColFunc_1 pcaDiscrUsevariance_0 pcaDiscrUsecovariance_0 "
    "pcaQuantFunc_0 pcaMeanRowFunc_0 pcaStddevRowFunc_0 pcaMeanColFunc_0 pcaStddevColFunc_0 "
    "pcaDiscrUsevariance_1 pcaDiscrUsecovariance_1",
    // 6
    "MakeVector SetVectorValue + - abs sign log exp ^ + - * / < <= > >= == <> + - * / < <= > >= == <> + - * "
    "/ < <= > >= == <> Min Max Average Min_Elements Max_Elements Min_Elements Max_Elements "
    "RowMatchPatternWeighted RowMatchPatternUnweighted RowMatchPatternSignificance ColMatchPatternWeighted "
    "ColMatchPatternUnweighted ColMatchPatternSignificance RowTimeCorr RowTimeShift CalculateTimeShift "
    "ColTimeCorr ColTimeShift CalculateTimeShiftCol",
    // 7
    "MatchToClassifier ClassifierGetGroupNr MatchGroupsToClassifier CountClassifierGroups ClassifierGetGroup "
    "BestMatchToClassifier CreateKnnClassif CreateNeuralNetwork CreateLinearSvm CreatePolynomSvm "
    "CreateRbfSvm",
    // 8
    "RowIndex ColIndex CheckRowIndex CheckColIndex ColAdd RowAdd RemoveRow RemoveColumn ImportString Import ReimportString Reimport "
    "GetExperiment NewExperiment NewFormat NewMapping GetMapping GetFormat AddMapping AddFormat "
    "DefineFormat DefineMapping GetAllFormats "
    "GetAllMappings WaitExecute",
    // 9
    "RowSetSel ColSetSel RowGetSel ColGetSel RowGetSelQuery ColGetSelQuery RowGetCount ColGetCount "
    "GetSubsetRow GetSubsetCol ColGetQuery RowGetQuery",
    // 10
    "MaxLayerValue MinLayerValue HistoCountInterval HistoPercentInterval MaxLayerError "
    "HistoCountErrorInterval HistoPercentInterval",
    // 11
    "LogBase GetDataElement GetDataErr GetDataVal SetDataVal SetDataErr SetDataElement SetDataElement "
    "SetUndefined RowGetCount ColGetCount SetRow SetColumn Avg WeightAvg Avg WeightAvg AverageCol AverageRow "
    "AverageCol AverageRow AverageCol AverageRow WeightAverageRow WeightAverageCol ErrorVector Row Column "
    "Value Element NormalizeRow NormalizeColumn RandomLayer ReadLayer ColCoefOfVariation RowCoefOfVariation "
    "ColDev RowDev ColMad RowMad ColMean RowMean ColMedian ColAbsentFraction RowAbsentFraction RowMedian "
    "HighestFoldChange ColMinVal HighestFoldChangeCol AbsExpressValue LowessCol Lowess RowIntensitySigma "
    "ColIntensitySigma RowIntensitySigma SetErrorToLayer RowMinVal RowMaxVal AbsExpressValueCol ColMaxVal "
    "DiscardLayer Const RowErrPerc ColErrPerc RowErrMean ColErrMean Mean Median RowRms ColRms SetMin SetMax "
    "ClipValue ClipErrorPercent ClipError ClipValuePercentTop ClipValuePercentBottom ClipValuePercent "
    "TransformToRowRank TransformToColRank TransformToRank ImputeKnnEuclid ImputeKnnPearson ImputeRow "
    "ImputeCol ImputeMeas Swap",
    // 12
    "InitializeRowGroup InitializeColGroup SetGroupColor IsGroupRow SetGroupSymbol GroupSetOverlap "
    "SetCurrentRowGroup SetCurrentColGroup SetCurrentRowGroup SetCurrentColGroup GetCurrentGroup "
    "CurrentLayer CurrentSubset",
    // 13
    "GroupAdd GroupAdd GroupGetIdx GroupHasIdx GroupGetIdx GroupCountIdx GroupSetIdx GroupSetIdx "
    "GroupGetName GroupDelete SetGroupColor GroupDelete GroupGetColor GroupGetCount GroupAddTo "
    "GroupRemoveAll GroupRename GroupFromMaxField GroupFromMaxField GroupGetNumber GroupGetQuery "
    "GroupReplaceBy ClearOneGroup GroupClear",
    // 14
    "GroupAdd GroupAdd GroupGetIdx GroupHasIdx GroupGetIdx GroupCountIdx GroupSetIdx GroupSetIdx "
    "GroupGetName GroupDelete SetGroupColor GroupDelete GroupGetCount GroupAddTo GroupRemoveAll GroupRename "
    "GroupFromMaxField GroupFromMaxField GroupGetNumber GroupGetQuery GroupReplaceBy ClearOneGroup "
    "GroupClear",
    // 15
    "ColGroupAdd ColGroupAdd ColGroupGetIdx ColGroupHasIdx ColGroupGetIdx ColGroupCountIdx ColGroupSetIdx "
    "ColGroupSetIdx ColGroupGetName ColGroupDelete ColSetGroupColor ColGroupDelete ColGroupGetCount "
    "ColGroupAddTo ColGroupRemoveAll ColGroupRename ColGroupFromMaxField ColGroupFromMaxField "
    "ColGroupGetNumber ColGroupGetQuery ColGroupReplaceBy ColClearOneGroup ColGroupClear",
    // 16
    "LayerToFile LayerFromFile LayerToFile GetName GetName GetName GetName",
    // 17
    "RegExprPos regexpr RegExprMatch RegExprReplace RegExprSplit + == <> > >= < <= replace find "
    "ToBase64String FromBase64String Concat",
    // 18
    "RowGetField ColGetField ColSetTime ColGetTime RowAddField RowGetFieldCount RowGetFieldTitle RowSetField "
    "ColAddField ColGetFieldCount ColGetFieldTitle ColSetField RowSetKeyField RowGetKeyField ColSetKeyField "
    "ColGetKeyField ColSetTitle RowSetTitle RowDelField ColDelField ColGetFieldNr RowGetFieldNr",
    // 19
    "PCARowLargeComp PCARowSmallComp PCARowSmallRadius PCARowLargeRadius PCAColLargeComp PCAColSmallComp "
    "PCAColSmallRadius PCAColLargeRadius TransPCARowLargeComp TransPCARowSmallComp TransPCARowSmallRadius "
    "TransPCARowLargeRadius TransPCAColLargeComp TransPCAColSmallComp TransPCAColSmallRadius "
    "TransPCAColLargeRadius GetColPCA GetRowPCA GetColTransPCA GetRowTransPCA CountCompTransPCA CountCompPCA",
    // 20
    "ColFieldToVector RowFieldToVector",
    // 21
    "RowDendrogramToVec ColDendrogramToVec RowDendrogramCollapse RowDendrogramBootstrap RowDendrogramEuclid "
    "ColDendrogramCollapse ColDendrogramBootstrap ColDendrogramEuclid",
    // 22
    "RowValueQuery ColumnValueQuery SetQuery SetQuery RowErrorQuery ColumnErrorQuery ColPatternQuery "
    "RowPatternQuery StringQuery StringRegularQuery RowLfcQuery ColLfcQuery TrivialQuery and or not xor "
    "EvaluateQuery RowSetSel ColSetSel",
    // 23
    "CluGetRoot CluGetColRoot CluCopyNode CluEnumStart CluEnumNext CluEnumSkip CluNodeInfo CluNodeIsEqual "
    "CluNodeGetParent CluNodeIsValid CluGetRowNode CluGetCommonNode CluGetSimil CluGetCurrent CluSetCurrent "
    "CluColGetCurrent CluColSetCurrent CluGetColNode CluGetColSimil CluInitSimil CluSetSimil CluInitColSimil "
    "CluSetColSimil",
    // 24
    "GetRowSomDimX GetRowSomDimY GetRowSomRefVector GetRowSomIsPresent GetRowSomEntryCount GetRowSomEntry "
    "GetColSomDimX GetColSomDimY GetColSomRefVector GetColSomIsPresent GetColSomEntryCount GetColSomEntry "
    "GetSomQuery GetColSomQuery CalculateSOM CalculateColSOM",
    // 25
    "CalculatePca CalculateTransDiscrAna CalculateDiscrAna CalculateTransDiscrAna CalculateDiscrAna "
    "CalculateTransPca",
    // 26
    "CalculateDendro CalculateColDendro CalculatePart CalculateTransPart GetPartitionRoot "
    "GetTransPartitionRoot CountPartitionChildren GetPartitionChild GetPartitionParent CountPartitionEntry "
    "GetPartitionEntry GetPartitionVector IsPartitionGarbage GetPartitionQuery SplitPartition "
    "DeletePartition MergePartition",
    // 27
    "SymEigenVal PolynomFit",
    // 28
    "and not or xor Bind NoArg NoArg Execute DummyFunctor ExecuteNoRet",
    // 29
    "StatMean StatMedian StatStdDevCorr StatMAD StatRank StatSort SortLike SortLike StatTTestIndep StatAnova "
    "StatKruskalWallis StatWelchTTestIndep StatErrorTTestIndep StatMannWitney StatBws StatTTestIndep "
    "StatAnova StatKruskalWallis StatWelchTTestIndep StatErrorTTestIndep StatMannWitney AddMainProfile "
    "StatTTestPaired "
    "StatWilcoxonPaired StatPearson StatSpearman StatKolmogorovNormal Resample ResetPermutation "
    "NextPermutation SetPermutationSeed GetPermutationSeed GetGroupsIndices Bonferroni Sidak Holm "
    "StepDownSidak StepupHochberg BhFdr ByFdr PermutPValue2 PermutPValue WyMaxTPValue2 WyMaxTPValue "
    "PermutPValue WyMaxTPValue StatWelchTTestIndep StatErrorTTestIndep StatTTestIndep StatMannWitney "
    "StatAnova StatKruskalWallis StatWelchTTestIndep StatErrorTTestIndep StatTTestIndep StatMannWitney "
    "StatAnova StatKruskalWallis StatTTestPaired StatWilcoxonPaired StatPearson StatSpearman "
    "StatKolmogorovNormal",
    // 30
    "EuclidDistance PearsonCorr SqPearsonCorr CosineCorr JaccardSimilarity DiceSimilarity "
    "SimpleMatchSimilarity Dot",
    // 31
    "splitstring splitstring str str val sleep setbusy execute Angle Fact Random GaussRandom IncomplGamma "
    "IncomplBeta Erf ChiSqTest TTest Ftest substring similar upcase invert int2bin bin2int",
    "TableCreate TableOpen TableSave TableGetRowCount TableGetField TableSetField TableAddRow TableDelRow "
    "TableSort",
    "TmFill TmGetFileTime TmGetCurTime TmGetYear TmGetMonth TmGetDay TmGetHour TmGetMin TmGetSec "
    "TmDiffSeconds TmDiffDays TmAddSeconds TmAddDays TmString",
};
// The names expected in the user scope, written like the built-in blocks: separated by spaces, in
// registration order, with one entry for each registered object. A name with two overloads stands
// twice, such as FileRead in blocks 1 and 6. No entry may match a built-in name, even in another
// letter case, because the first test checks the two scopes against each other.
const char* const kUserBlocks[] = {
    // 1
    "FileGetList FileGetDirList FileCopy FileRename FileDelete FileCreateDir FileOpenRead FileOpenWrite "
    "FileOpenAppend FileIsEnd FileRead FileClose FileWriteLine FileWrite FileWriteLine SendMail "
    "CopyClipBoard "
    "PasteClipBoard TempStore TempRecall RegistrySave RegistryRead Unzip",
    // 2
    "BinFileOpenRead BinFileOpenWrite BinFileOpenAppend BinFilePos BinFileSeek BinFileSize BinFileClose "
    "BinFileRead BinFileWrite BinFileReadInt BinFileReadFloat BinFileWriteInt BinFileWriteFloat "
    "BinFileReadVarString BinFileReadVarWString BinFileWriteInt BinFileWriteFloat BinFileReadFloat "
    "BinFileWideWrite BinFileReadInt BinFileReadVarString BinStringWrite BinWriteInt BinWriteFloat "
    "BinReadVarString BinReadFloat BinReadInt",
    // 3
    "OdbcOpen OdbcOpenBulk OdbcClose OdbcGetTableCount OdbcGetTableName OdbcGetFieldCount OdbcGetFieldInfo "
    "OdbcGetString OdbcNextRecord OdbcIsEnd OdbcExecSQL OdbcTransactBegin OdbcTransactCommit "
    "OdbcTransactRollback OdbcGetLastError",
    // 4
    "XMLNodeReadString XMLNodeReadFile XMLNodeCloseDocument XMLNodeIsValid XMLNodeGetType XMLNodeGetName "
    "XMLNodeGetValue XMLNodeGetChildCount XMLNodeGetChildByNr XMLNodeGetChild XMLNodeGetText "
    "XMLNodeGetAttribList XMLNodeGetAttrib XMLNodeIsAttribPresent XMLNodeCreateDoc XMLNodeToString "
    "XMLNodeToFile XMLNodeAdd XMLNodeInsert XMLNodeReplace XMLNodeAddChild XMLNodeAddText XMLNodeAddAttrib "
    "XMLNodeNonEmptyChildCount XMLNodeNonEmptyChild",
    // 5
    "PrnSetup PrnStartPage PrnStartClipboard PrnStartScreen PrnEnd PrnTranslate PrnSizeX PrnSizeY PrnLinestyle "
    "PrnTextstyle PrnMoveto PrnLineto PrnFillRect PrnCircle PrnText PrnTextRight PrnTextSizeX PrnTextSizeY "
    "PrnPolygonPoint PrnPolygonDraw PrnTIFF PrnScaleDiv PrnSetClickFunc",
    // 6
    "FileRead UrlGet UrlGetFile FtpConnect FtpChangeDir FtpPutFile FtpDelFile FtpClose FtpFindFiles "
    "FtpGetFile "
    "FtpGetCurrDir",
    // 7
    "InitializeFields MakeCompleteSet MakeSubset CreateSession InitializeRowSelection InitializeColSelection "
    "LinkEntryToSelvo LinkCharToSelvo",
    // 8
    "GetGroupingNames GetLayerNames LayerByName GroupByName VectorByName ExistsLayer CreateString "
    "CreateQuery CreateInt GetVarNames ExistsVar CreateVar SetVarComment GetVarComment SetHiddenVarComment "
    "GetHiddenVarComment SubsetByName ExistsSubset GetSubsetNames CreateLayer",
    // 9
    "input ShowReport message FilePromptName GetExeDir",
    // 10
    "DlgReset DlgAllowRepeat DlgAddEdit DlgAddText DlgAddFrame DlgAddRect DlgAddList DlgAddCheck DlgAddButton "
    "DlgAddBitmap DlgAddDate DlgAddTree DlgShow DlgAddPassword",
};

// The catalogue: each category path (empty for none) with the names filed under it, "name*n" for n objects.
struct CataloguePath {
    // The levels joined by " > ", exactly as PathOf builds them. The comparison is by plain text,
    // so spacing and spelling must match the registered category names.
    const char* path;
    // Split at white space by CountPaths. Adjacent literals are joined without a separator, so a
    // literal that continues on the next line needs a space at its end, or two names fuse into
    // one.
    const char* names;
};
// A name may stand in several rows, and each pair of path and name is counted separately. The four
// abs objects, for example, are two under Mathematics, one under Mathematics > Vector and one
// under Mathematics > Measurement. Spelling counts here, unlike in script lookup: Min is filed
// under the vector functions, while min*2 stands in the row without a path. Registering another
// overload means raising a count here as well as extending the block lists.
const CataloguePath kCatalogue[] = {
    {"Mathematics", "abs*2 sign*2 exp floor log ^"},
    {"Mathematics > Trigonometry", "sin cos tan asin acos atan Angle"},
    {"Mathematics > Statistics", "StatMean StatMedian StatStdDevCorr StatMAD StatRank StatSort Random "
                                 "GaussRandom Erf ChiSqTest TTest Ftest"},
    {"Mathematics > Statistics > Tests",
     "StatTTestIndep StatAnova StatKruskalWallis StatWelchTTestIndep StatErrorTTestIndep StatMannWitney "
     "StatTTestPaired StatWilcoxonPaired StatPearson StatSpearman StatKolmogorovNormal"},
    {"Mathematics > Special functions", "Fact IncomplGamma IncomplBeta"},
    {"Mathematics > Vector", "MakeVector SetVectorValue + - abs sign log exp ^ Min Max Average ErrorVector "
                             "Value Element LowessCol Const PolynomFit"},
    {"Mathematics > Vector > Correlation", "EuclidDistance PearsonCorr SqPearsonCorr CosineCorr "
                                           "JaccardSimilarity DiceSimilarity SimpleMatchSimilarity Dot"},
    {"Mathematics > Measurement", "Value GetError exp log abs IsDefined sqrt Element Avg*2 WeightAvg*2"},
    {"Mathematics > Matrix", "SymEigenVal"},
    {"Statistics", "SortLike*2 Resample ResetPermutation NextPermutation"},
    {"Statistics > Row", "RowIntensitySigma"},
    {"Statistics > Column", "ColMinVal HighestFoldChangeCol AbsExpressValueCol ColMaxVal"},
    {"Statistics > Tests",
     "StatBws Bonferroni Sidak Holm StepDownSidak StepupHochberg BhFdr ByFdr PermutPValue2 PermutPValue "
     "WyMaxTPValue2 WyMaxTPValue StatWelchTTestIndep StatErrorTTestIndep StatTTestIndep StatMannWitney "
     "StatAnova StatKruskalWallis StatTTestPaired StatWilcoxonPaired StatPearson StatSpearman "
     "StatKolmogorovNormal"},
    {"Row > Statistics",
     "RowMatchPatternWeighted RowMatchPatternUnweighted RowMatchPatternSignificance RowCoefOfVariation "
     "RowDev RowMad RowMean RowAbsentFraction RowMedian HighestFoldChange AbsExpressValue RowIntensitySigma "
     "RowMinVal RowMaxVal RowErrPerc RowErrMean RowRms"},
    {"Column > Statistics",
     "ColMatchPatternWeighted ColMatchPatternUnweighted ColMatchPatternSignificance ColCoefOfVariation "
     "ColDev ColMad ColMean ColMedian ColAbsentFraction ColIntensitySigma ColErrPerc ColErrMean ColRms"},
    {"Strings",
     "RegExprPos regexpr RegExprMatch RegExprReplace RegExprSplit replace find ToBase64String "
     "FromBase64String Concat splitstring*2 str*2 val substring similar upcase invert int2bin bin2int"},
    {"Strings > Tables", "TableCreate TableOpen TableSave TableGetRowCount TableGetField TableSetField "
                         "TableAddRow TableDelRow TableSort"},
    {"Strings > Textfields > Row",
     "RowGetField RowAddField RowGetFieldCount RowGetFieldTitle RowSetField RowSetKeyField RowGetKeyField "
     "RowSetTitle RowDelField RowGetFieldNr RowFieldToVector"},
    {"Strings > Textfields > Column",
     "ColGetField ColSetTime ColGetTime ColAddField ColGetFieldCount ColGetFieldTitle ColSetField "
     "ColSetKeyField ColGetKeyField ColSetTitle ColDelField ColGetFieldNr ColFieldToVector"},
    {"Layer", "RandomLayer SetErrorToLayer SetMin SetMax Swap"},
    {"Layer > Row", "SetRow AverageRow*3 WeightAverageRow Row NormalizeRow"},
    {"Layer > Column", "SetColumn AverageCol*3 WeightAverageCol Column NormalizeColumn"},
    {"Layer > Element",
     "LogBase GetDataElement GetDataErr GetDataVal SetDataVal SetDataErr SetDataElement*2 SetUndefined"},
    {"Layer > Global",
     "Lowess DiscardLayer Mean Median ClipValue ClipErrorPercent ClipError ClipValuePercentTop "
     "ClipValuePercentBottom ClipValuePercent TransformToRowRank TransformToColRank TransformToRank "
     "ImputeKnnEuclid ImputeKnnPearson ImputeRow ImputeCol ImputeMeas LayerToFile*2 LayerFromFile"},
    {"Subset", "MakeCompleteSet MakeSubset"},
    {"Subset > Row", "RowSetSel*2 RowGetSel RowGetSelQuery ColGetSelQuery RowGetCount GetSubsetRow "
                     "RowGetQuery InitializeRowSelection"},
    {"Subset > Column", "ColSetSel*2 ColGetSel ColGetCount GetSubsetCol ColGetQuery InitializeColSelection"},
    {"Query", "Min_Elements*2 Max_Elements*2 SetQuery*2 StringQuery StringRegularQuery TrivialQuery and or "
              "not xor EvaluateQuery"},
    {"Query > Row", "RowValueQuery RowErrorQuery RowPatternQuery RowLfcQuery"},
    {"Query > Column", "ColumnValueQuery ColumnErrorQuery ColPatternQuery ColLfcQuery"},
    {"Group", "SetGroupColor*2 SetGroupSymbol GetCurrentGroup GroupAdd*2 GroupGetIdx*2 GroupHasIdx "
              "GroupCountIdx GroupSetIdx*2 GroupGetName GroupDelete*2 GroupGetColor GroupGetCount GroupAddTo "
              "GroupRemoveAll GroupRename GroupFromMaxField*2 GroupGetNumber GroupGetQuery GroupReplaceBy "
              "ClearOneGroup GroupClear GetGroupsIndices"},
    {"Group > Row",
     "InitializeRowGroup SetCurrentRowGroup GroupAdd*2 GroupGetIdx*2 GroupHasIdx GroupCountIdx GroupSetIdx*2 "
     "GroupGetName GroupDelete*2 SetGroupColor GroupGetCount GroupAddTo GroupRemoveAll GroupRename "
     "GroupFromMaxField*2 GroupGetNumber GroupGetQuery GroupReplaceBy ClearOneGroup GroupClear"},
    {"Group > Column",
     "InitializeColGroup SetCurrentColGroup*2 ColGroupAdd*2 ColGroupGetIdx*2 ColGroupHasIdx "
     "ColGroupCountIdx ColGroupSetIdx*2 ColGroupGetName ColGroupDelete*2 ColSetGroupColor ColGroupGetCount "
     "ColGroupAddTo ColGroupRemoveAll ColGroupRename ColGroupFromMaxField*2 ColGroupGetNumber "
     "ColGroupGetQuery ColGroupReplaceBy ColClearOneGroup ColGroupClear"},
    {"Input / Output > General", "FileGetList FileGetDirList FileCopy FileRename FileDelete FileCreateDir "
                                 "Unzip ShowReport FilePromptName GetExeDir"},
    {"Input / Output > Text files",
     "FileOpenRead FileOpenWrite FileOpenAppend FileIsEnd FileRead*2 FileClose FileWriteLine*2 FileWrite"},
    {"Input / Output > Binary files",
     "BinFileOpenRead BinFileOpenWrite BinFileOpenAppend BinFilePos BinFileSeek BinFileSize BinFileClose "
     "BinFileRead BinFileWrite BinFileReadInt*2 BinFileReadFloat*2 BinFileWriteInt*2 BinFileWriteFloat*2 "
     "BinFileReadVarString*2 BinFileReadVarWString BinFileWideWrite BinStringWrite BinWriteInt BinWriteFloat "
     "BinReadVarString BinReadFloat BinReadInt"},
    {"Input / Output > Miscellanous",
     "SendMail CopyClipBoard PasteClipBoard TempStore TempRecall RegistrySave RegistryRead"},
    {"Input / Output > XML", "XMLNodeCloseDocument"},
    {"Input / Output > XML > Reading",
     "XMLNodeReadString XMLNodeReadFile XMLNodeIsValid XMLNodeGetType XMLNodeGetName XMLNodeGetValue "
     "XMLNodeGetChildCount XMLNodeGetChildByNr XMLNodeGetChild XMLNodeGetText XMLNodeGetAttribList "
     "XMLNodeGetAttrib XMLNodeIsAttribPresent XMLNodeNonEmptyChildCount XMLNodeNonEmptyChild"},
    {"Input / Output > XML > Creating",
     "XMLNodeCreateDoc XMLNodeToString XMLNodeToFile XMLNodeAdd XMLNodeInsert XMLNodeReplace XMLNodeAddChild "
     "XMLNodeAddText XMLNodeAddAttrib"},
    {"Input / Output > Internet", "UrlGet UrlGetFile"},
    {"Input / Output > Internet > FTP",
     "FtpConnect FtpChangeDir FtpPutFile FtpDelFile FtpClose FtpFindFiles FtpGetFile FtpGetCurrDir"},
    {"Program flow", "IsGroupRow GetName*3 sleep setbusy execute GetGroupingNames input message"},
    {"Program flow > Dialog",
     "DlgReset DlgAllowRepeat DlgAddEdit DlgAddText DlgAddFrame DlgAddRect DlgAddList DlgAddCheck "
     "DlgAddButton DlgAddBitmap DlgAddDate DlgAddTree DlgShow DlgAddPassword"},
    {"Program flow > Plot View", "AddMainProfile"},
    {"Program flow > Functor", "GetName Bind NoArg*2 Execute DummyFunctor ExecuteNoRet"},
    {"Program flow > Variables",
     "GetLayerNames LayerByName GroupByName VectorByName ExistsLayer CreateString CreateQuery CreateInt "
     "GetVarNames ExistsVar CreateVar SetVarComment GetVarComment SetHiddenVarComment GetHiddenVarComment "
     "SubsetByName ExistsSubset GetSubsetNames CreateLayer"},
    {"Time", "TmFill TmGetFileTime TmGetCurTime TmGetYear TmGetMonth TmGetDay TmGetHour TmGetMin TmGetSec "
             "TmDiffSeconds TmDiffDays TmAddSeconds TmAddDays TmString"},
    {"ODBC", "OdbcOpen OdbcOpenBulk OdbcClose OdbcGetTableCount OdbcGetTableName OdbcGetFieldCount "
             "OdbcGetFieldInfo OdbcGetString OdbcNextRecord OdbcIsEnd OdbcExecSQL OdbcTransactBegin "
             "OdbcTransactCommit OdbcTransactRollback OdbcGetLastError"},
    {"Session", "WaitExecute InitializeFields CreateSession LinkEntryToSelvo LinkCharToSelvo"},
    {"Session > Row", "RowIndex CheckRowIndex RowAdd RemoveRow RowGetCount"},
    {"Session > Column", "ColIndex CheckColIndex RemoveColumn ColGetCount"},
    {"Session > Import",
     "ImportString Import ReimportString Reimport GetExperiment NewExperiment NewFormat NewMapping "
     "GetMapping GetFormat AddMapping AddFormat DefineFormat DefineMapping GetAllFormats GetAllMappings"},
    {"Results > Time",
     "RowTimeCorr RowTimeShift CalculateTimeShift ColTimeCorr ColTimeShift CalculateTimeShiftCol"},
    {"Results > Histogram", "MaxLayerValue MinLayerValue HistoCountInterval HistoPercentInterval*2 "
                            "MaxLayerError HistoCountErrorInterval"},
    {"Results > Clustering",
     "RowDendrogramToVec ColDendrogramToVec RowDendrogramCollapse RowDendrogramBootstrap RowDendrogramEuclid "
     "ColDendrogramCollapse ColDendrogramBootstrap ColDendrogramEuclid CluGetRoot CluGetRowNode CluGetSimil "
     "CluGetCurrent CluSetCurrent CluColGetCurrent CluColSetCurrent CluGetColNode CluGetColSimil "
     "CluInitSimil CluSetSimil CluInitColSimil CluSetColSimil CalculateDendro CalculateColDendro"},
    {"Results > SOM",
     "GetRowSomDimX GetRowSomDimY GetRowSomRefVector GetRowSomIsPresent GetRowSomEntryCount GetRowSomEntry "
     "GetColSomDimX GetColSomDimY GetColSomRefVector GetColSomIsPresent GetColSomEntryCount GetColSomEntry "
     "GetSomQuery GetColSomQuery CalculateSOM CalculateColSOM"},
    {"Results > PCA",
     "PCARowLargeComp PCARowSmallComp PCARowSmallRadius PCARowLargeRadius PCAColLargeComp PCAColSmallComp "
     "PCAColSmallRadius PCAColLargeRadius TransPCARowLargeComp TransPCARowSmallComp TransPCARowSmallRadius "
     "TransPCARowLargeRadius TransPCAColLargeComp TransPCAColSmallComp TransPCAColSmallRadius "
     "TransPCAColLargeRadius GetColPCA GetRowPCA GetColTransPCA GetRowTransPCA CountCompTransPCA "
     "CountCompPCA CalculatePca CalculateTransDiscrAna CalculateDiscrAna CalculateTransPca"},
    {"Results > Partitioning",
     "CalculatePart CalculateTransPart GetPartitionRoot GetTransPartitionRoot CountPartitionChildren "
     "GetPartitionChild GetPartitionParent CountPartitionEntry GetPartitionEntry GetPartitionVector "
     "IsPartitionGarbage GetPartitionQuery SplitPartition DeletePartition MergePartition"},
    {"Results > Classifier",
     "MatchToClassifier ClassifierGetGroupNr MatchGroupsToClassifier CountClassifierGroups "
     "ClassifierGetGroup BestMatchToClassifier CreateKnnClassif CreateNeuralNetwork CreateLinearSvm "
     "CreatePolynomSvm CreateRbfSvm"},
    {"Printing",
     "PrnSetup PrnStartPage PrnStartClipboard PrnStartScreen PrnEnd PrnTranslate PrnSizeX PrnSizeY "
     "PrnLinestyle PrnTextstyle PrnMoveto PrnLineto PrnFillRect PrnCircle PrnText PrnTextRight PrnTextSizeX "
     "PrnTextSizeY PrnPolygonPoint PrnPolygonDraw PrnTIFF PrnScaleDiv PrnSetClickFunc"},
    {"",
     "length Add*2 clear +*10 -*9 **6 /*6 ==*7 <>*7 >*7 >=*7 <*7 <=*7 Modulo max*2 min*2 sqrt pyth ^ tab "
     "quote newline AllOtherGroups_ GenesFunc_ ArraysFunc_ true false statTestSimFunc_ StatTestNotSimFunc_ "
     "statTestTestValueFunc_ statTestpValueFunc_ statTestUnweightedFunc_ statTestWeightedFunc_ "
     "clustAlgoFunc_0 clustAlgoFunc_1 clustAlgoFunc_2 clustAlgoFunc_3 clustAlgoFunc_4 clustAlgoFunc_5 "
     "clustAlgoFunc_6 clustMetricFunc_0 clustMetricFunc_1 clustMetricFunc_2 clustMetricFunc_3 "
     "clustMetricFunc_4 clustMetricFunc_5 clustMetricFunc_6 CustomSimil pcaQuantFunc_1 pcaMeanRowFunc_1 "
     "pcaStddevRowFunc_1 pcaMeanColFunc_1 pcaStddevColFunc_1 pcaDiscrUsevariance_0 pcaDiscrUsecovariance_0 "
     "pcaQuantFunc_0 pcaMeanRowFunc_0 pcaStddevRowFunc_0 pcaMeanColFunc_0 pcaStddevColFunc_0 "
     "pcaDiscrUsevariance_1 pcaDiscrUsecovariance_1 ColAdd ReadLayer GroupSetOverlap SetCurrentRowGroup "
     "CurrentLayer CurrentSubset CluCopyNode CluEnumStart CluEnumNext CluEnumSkip CluNodeInfo CluNodeIsEqual "
     "CluNodeGetParent CluGetCommonNode and not or xor StatTTestIndep*2 StatAnova*2 StatKruskalWallis*2 "
     "StatWelchTTestIndep*2 StatErrorTTestIndep*2 StatMannWitney*2 PermutPValue WyMaxTPValue"},
};

// Functions the analyses register beyond the catalogue, with their paths.
const CataloguePath kAnalysisExtras[] = {
    {"Results > Clustering", "CluGetColRoot"},
    {"", "CluNodeIsValid"},
    // The discriminant forms without a grouping stand in no category: the form with one lists both.
    {"", "CalculateTransDiscrAna CalculateDiscrAna"},
    {"Statistics", "SetPermutationSeed GetPermutationSeed"},
};

// Turns the category entries of a function into the text form used by the catalogue rows. Entries
// named Mathematics and Statistics give "Mathematics > Statistics". A function without entries, or
// with nothing but entries of id 0, gives the empty string and so matches the rows without a path.
std::string PathOf(const script::KFunction& f) {
    std::string path;
    for (const script::CategoryEntry& c : f.GetCategories()) {
        // An entry with id 0 adds neither a name nor a separator, so it leaves no trace in the
        // path.
        if (c.id == 0) continue;
        // The test looks at the text built so far, not at the position in the list, so a skipped
        // first entry does not leave a leading separator.
        if (!path.empty()) path += " > ";
        path += c.name;
    }
    return path;
}

// Adds the rows to whatever the map already holds, so several catalogues can be summed by calling
// it once for each. The array is taken by reference to let the compiler deduce N, so a table can
// grow without a separate length to maintain.
template <std::size_t N>
void CountPaths(const CataloguePath (&rows)[N], std::map<std::pair<std::string, std::string>, int>& counts) {
    for (const CataloguePath& row : rows) {
        // Extraction from the stream skips runs of spaces, so the layout of the literals has no
        // influence on the names read.
        std::istringstream in(row.names);
        for (std::string name; in >> name;) {
            // A name without a suffix stands for one object.
            int n = 1;
            // The search starts at the second character because "*" is itself a function name.
            // "**6" is therefore read as the name "*" with count 6, "+*10" as "+" with count 10,
            // and a lone "*" has no suffix and counts once.
            if (const auto star = name.find('*', 1); star != std::string::npos) {
                // The digits must be read before the name is cut, since they are taken from the
                // same string. A star without a number after it makes std::stoi throw, which fails
                // the test instead of miscounting.
                n = std::stoi(name.substr(star + 1));
                name.resize(star);
            }
            // A new key starts at zero, so adding works for the first mention and for a repeated
            // one. Assigning instead would lose the earlier count when a pair appears again in
            // another row or table.
            counts[{row.path, name}] += n;
        }
    }
}

// Folds only the letters a to z, independent of the locale, and leaves operators, digits and
// underscores alone. The direction matters for sorting: the underscore comes after the capitals
// but before the small letters, so MaxLayerError sorts before Max_Elements here, and folding to
// lower case would turn that pair round.
std::string Upper(std::string s) {
    // The parameter was taken by value, so changing its characters in place does not touch the
    // caller's string.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Names as a function table files them: case-blind order, equal names in the order added.
std::vector<std::string> TableOrder(const std::vector<std::string>& names) {
    // Sorting works on a copy, so the caller's list stays in registration order.
    std::vector<std::string> sorted = names;
    // The sort has to be stable. The blocks give max, max, Max and also Execute before execute,
    // which compare equal once folded; std::sort could swap them, and the comparison with the
    // table, which looks at exact spelling, would then fail at random.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); });
    return sorted;
}

// Flattens the blocks into one list, keeping their order and every repetition. Both matter: the
// order decides how equal names are sorted by TableOrder, and the repetitions stand for overloads.
template <std::size_t N> std::vector<std::string> Names(const char* const (&blocks)[N]) {
    std::vector<std::string> names;
    for (const char* block : blocks) {
        // Each block gets its own stream, so the last name of one block and the first of the next
        // stay apart even though the blocks do not end in a space.
        std::istringstream in(block);
        for (std::string name; in >> name;)
            names.push_back(name);
    }
    return names;
}

// Gives the names in the order of the list with the spelling of each function, not a folded one,
// so a change of letter case in a registration shows up in the comparison.
std::vector<std::string> NamesOf(const FunctionList& functions) {
    std::vector<std::string> names;
    for (const auto& f : functions)
        names.push_back(f->GetName());
    return names;
}

// Returns the matches in the order the table hands them over. The name is passed on unchanged,
// because ignoring letter case is the table's job and is one of the things tested. An unknown name
// gives an empty list, so callers that index the result must know that it holds enough entries.
FunctionList Overloads(const script::FunctionTable& table, const std::string& name) {
    FunctionList list;
    table.CollectOverloads(name, list);
    // The list is new for each call, so matches of an earlier lookup cannot mix with these.
    return list;
}

// Compares complete lists, so a missing, surplus or misplaced name fails alike. Overloads with the
// same spelling look the same here; their order is covered by the overload test, through parameter
// types.
TEST(BuiltinRegistration, EachScopeHoldsItsNamesInTableOrder) {
    // Must stand before the session. The lists are registered while a session is constructed, so a
    // session made first would not have them. The same order is kept in the other tests that need
    // the library.
    const LibraryInstalled library;
    Session s;
    // The blocks are written in registration order but the table is sorted by name, so the
    // expected list goes through TableOrder first.
    EXPECT_EQ(NamesOf(s.BuiltinScope().Functions()), TableOrder(Names(kBuiltinBlocks)));
    EXPECT_EQ(NamesOf(s.UserScope().Functions()), TableOrder(Names(kUserBlocks)));

    // Folded names, because lookup ignores letter case: an Execute in one scope and an execute in
    // the other would count as the same name.
    std::set<std::string> builtin;
    for (const std::string& n : Names(kBuiltinBlocks))
        builtin.insert(Upper(n));
    // Checks the user names one by one and prints the offending name, so a clash can be found
    // without comparing the lists by hand.
    for (const std::string& n : Names(kUserBlocks))
        EXPECT_EQ(builtin.count(Upper(n)), 0u) << n;
}

// Every registered object stands under its category path, and every name of the catalogue is registered.
TEST(BuiltinRegistration, CategoryPathsFollowTheCatalogue) {
    const LibraryInstalled library;
    Session s;
    // Counts objects by path and exact name. Equal overloads under one path share a key, so their
    // number is kept as the value.
    std::map<std::pair<std::string, std::string>, int> actual;
    // Names alone, without paths. It separates a function that is not registered at all from one
    // that is registered under another path.
    std::set<std::string> registered;
    // Both scopes are counted into the same map, since the catalogue does not say which scope a
    // function belongs to. The list holds addresses, so the tables are not copied.
    for (const script::FunctionTable* table : {&s.BuiltinScope(), &s.UserScope()})
        for (const auto& f : table->Functions()) {
            // The map creates a missing key with zero, so the first object of a pair brings it to
            // one.
            ++actual[{PathOf(*f), f->GetName()}];
            registered.insert(f->GetName());
        }
    std::map<std::pair<std::string, std::string>, int> expected;
    // The two calls fill one map. The discriminant functions show why: CalculateDiscrAna is
    // expected once under Results > PCA from the catalogue and once without a path from the
    // extras, which together account for its two registered objects.
    CountPaths(kCatalogue, expected);
    CountPaths(kAnalysisExtras, expected);
    // Runs before the full comparison to give a short message for each missing name. The path is
    // only printed, not checked here.
    for (const auto& [key, count] : expected)
        EXPECT_TRUE(registered.count(key.second)) << key.first << ": " << key.second;
    // Equality works in both directions: a catalogue entry without an object fails, and so does a
    // registered object that no row mentions, a wrong path or a wrong number of overloads.
    EXPECT_EQ(actual, expected);
}

// Overload order is checked through position and parameter type, because forms with the same name
// cannot be told apart by name.
TEST(BuiltinRegistration, OverloadsKeepTheirOrderAndNamesIgnoreCase) {
    const LibraryInstalled library;
    Session s;
    const script::FunctionTable& b = s.BuiltinScope();
    // min, Min and MIN are one name: the integer and float forms, then the vector form.
    const FunctionList min = Overloads(b, "MIN");
    // The three come from blocks 2, 3 and 6. This is a fatal check because the lines below index
    // up to 2, and a shorter list would be read past its end.
    ASSERT_EQ(min.size(), 3u);
    // The lookup used MIN, yet each function keeps the spelling it was registered with.
    EXPECT_EQ(min[0]->GetName(), "min");
    EXPECT_EQ(min[1]->GetName(), "min");
    EXPECT_EQ(min[2]->GetName(), "Min");
    // Block 2 is registered before block 3, so the integer form comes first. Swapping the two
    // blocks would leave the names equal and be caught only here and at the same check for "+".
    EXPECT_EQ(min[0]->GetParameter(0), script::GetType<int>());
    EXPECT_EQ(min[1]->GetParameter(0), script::GetType<float>());

    // The first "+" takes two integers, the float and measurement forms follow.
    const FunctionList plus = Overloads(b, "+");
    // A lower bound is enough, since only positions 0 to 4 are read. The blocks list eleven "+"
    // functions in all, and new ones registered later do not disturb this test.
    ASSERT_GE(plus.size(), 5u);
    // The positions follow from the blocks: block 2 lists "+" twice and gives positions 0 and 1,
    // block 3 gives 2 and 3, and block 4 starts at 4.
    EXPECT_EQ(plus[0]->GetParameter(0), script::GetType<int>());
    EXPECT_EQ(plus[0]->ParameterCount(), 2u);
    // The second "+" of block 2 is the form with one operand. It stands between the integer and
    // the float form with two operands, which is why the float form is at position 2 and not at 1.
    EXPECT_EQ(plus[1]->ParameterCount(), 1u);
    EXPECT_EQ(plus[2]->GetParameter(0), script::GetType<float>());
    // Position 3 is the second "+" of block 3 and is not checked, so block 4 is the first to bring
    // KElement.
    EXPECT_EQ(plus[4]->GetParameter(0), script::GetType<KElement>());

    // Both objects come from block 10, where the name is listed twice.
    EXPECT_EQ(Overloads(b, "HistoPercentInterval").size(), 2u);
    // GroupGetColor exists only with its grouping argument.
    EXPECT_EQ(Overloads(b, "GroupGetColor").size(), 1u);
    // The column block has no counterpart to GroupGetColor, and the lookup of an absent name has
    // to give an empty list.
    EXPECT_TRUE(Overloads(b, "ColGroupGetColor").empty());
    // Shows that the column block is present, so the empty result just above is not caused by the
    // whole block being absent.
    EXPECT_EQ(Overloads(b, "ColGroupAdd").size(), 2u);
}

// Runs small scripts instead of inspecting the tables, so parsing, lookup, the call and the
// printing of the result are covered together.
TEST(BuiltinRegistration, ScriptsReachTheLibraryThroughTheSession) {
    const LibraryInstalled library;
    Session s;
    struct Case {
        // A complete script whose last value is what gets printed.
        const char* text;
        // The exact text expected, so number formatting is part of the check: the square root of 2
        // is compared as 1.41421.
        const char* printed;
    };
    // The cases touch different blocks. Constants such as true and clustAlgoFunc_6 are used
    // without parentheses, Modulo(7, 3) leaves 1 because 7 is 2 * 3 + 1, and MAX reaches max
    // through the case-blind lookup. In the length case "+" joins three strings of one character
    // each, which gives 3.
    const Case cases[] = {
        {"true", "true"},         {"false", "false"},       {"Modulo(7, 3)", "1"},
        {"MAX(2, 5)", "5"},       {"sqrt(2.0)", "1.41421"}, {"length(tab + quote + newline)", "3"},
        {"clustAlgoFunc_6", "6"},
    };
    // All cases share one session, so a case must not depend on a fresh one or leave something
    // behind that changes the next.
    for (const Case& c : cases) {
        // Adds the script text to a failure message; without it the message would not tell which
        // row failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RunText(s, c.text), c.printed);
    }
}

// The runtime library's functions that reach beyond the session ask the session's trust state: the programs
// of a file just opened, with nobody to agree, neither write files nor start programs.
TEST(BuiltinRegistration, RuntimeFunctionsAskTheSessionsTrust) {
    const LibraryInstalled library;
    Session s;
    // The file lies in the test's temporary directory, and its presence is the evidence of whether
    // the script really wrote.
    const std::filesystem::path file = testing_support::TestTempDir() / "written.txt";
    // A file left by an earlier run would make the check for its absence fail. Removing a file
    // that does not exist is not an error here.
    std::filesystem::remove(file);
    // The same text is run before and after the trust state changes, so that state is the only
    // difference between the two results.
    const std::string write = "FILE f; FileOpenWrite(f, \"" + file.string() + "\")";
    // Must come before the scripts run. The name given here is also what the checks look for in
    // the refusal.
    script::MarkDocumentOpened(s, "opened.tvs");
    // Searches for the document's name instead of comparing the whole message, so the wording of
    // the refusal can change without breaking the test.
    EXPECT_NE(RunText(s, write).find("opened.tvs"), std::string::npos);
    EXPECT_NE(RunText(s, "execute(\"true\")").find("opened.tvs"), std::string::npos);
    // The message alone does not prove that nothing happened. This check has to stand before trust
    // is granted, since the later run creates the file.
    EXPECT_FALSE(std::filesystem::exists(file));
    // Changes the state of the same session, which shows that the functions ask at each call and
    // do not keep the answer from the first refusal.
    script::MarkProgramsTrusted(s);
    // The script now prints the result of FileOpenWrite, 1, in place of the refusal.
    EXPECT_EQ(RunText(s, write), "1");
    EXPECT_TRUE(std::filesystem::exists(file));
}

// Tries the hardest case, a definition with the same name and the same parameters as a built-in
// function, by offering a clone of that function to the user scope.
TEST(BuiltinRegistration, UserDefinitionsCannotReplaceBuiltins) {
    const LibraryInstalled library;
    Session s;
    const FunctionList abs = Overloads(s.BuiltinScope(), "abs");
    // Fatal, because the first entry is used directly below.
    ASSERT_FALSE(abs.empty());
    // Makes sure that the clone is the integer form named in the failure message; it is first
    // because block 2 is registered before the other blocks with abs.
    EXPECT_EQ(abs[0]->GetParameter(0), script::GetType<int>());
    // A separate object with the same signature. Using the original itself would leave the last
    // check unable to tell the old function from a replacement.
    auto clone = abs[0]->Clone();
    try {
        s.UserScope().Define(clone);
        // Reached only when Define did not throw. The failure is not fatal, so the final check
        // still runs and shows whether the built-in function was affected.
        ADD_FAILURE() << "a user definition replaced the integer abs";
    } catch (const KError& e) {
        // Compares the characters, including the line break at the end, which belongs to the
        // message.
        EXPECT_STREQ(e.what(), "You can only overwrite local functions.\n");
    }
    // Looks the name up again and compares object identity. An equal copy in its place would fail,
    // so this shows that the refused definition changed nothing.
    EXPECT_EQ(Overloads(s.BuiltinScope(), "abs")[0], abs[0]);
}

// Guards against function objects shared between sessions, first by comparing identity and then by
// using one session after the other has gone.
TEST(BuiltinRegistration, SessionsHaveTheirOwnFunctions) {
    const LibraryInstalled library;
    // Held by a pointer so that it can be destroyed in the middle of the test, while the second
    // session lives on.
    auto first = std::make_unique<Session>();
    Session second;
    // Both sessions register the same name, but the first entries must be different objects.
    EXPECT_NE(Overloads(first->BuiltinScope(), "Lowess")[0], Overloads(second.BuiltinScope(), "Lowess")[0]);
    // Ends the first session together with whatever it owns. If the second session relied on any
    // of that, the script below would show it.
    first.reset();
    EXPECT_EQ(RunText(second, "abs(-3)"), "3");
}

// The library guard is left out on purpose. The test therefore also depends on earlier tests not
// leaving the registration switched on, since the switch affects each session constructed
// afterwards.
TEST(BuiltinRegistration, WithoutTheLibrarySessionsGetTheCoreSet) {
    Session s;
    // Lowess serves as the marker, because it belongs to the library's blocks and not to the core
    // set.
    EXPECT_TRUE(Overloads(s.BuiltinScope(), "Lowess").empty());
    // A session without the library still has to evaluate simple arithmetic.
    EXPECT_EQ(RunText(s, "1 + 2"), "3");
}

// Scripts of a program that installs the library send real mail; a sender installed before stays.
TEST(BuiltinRegistration, InstallingTheLibraryInstallsTheMailSender) {
    // Installing an empty sender clears the slot and returns what was in it. Clearing is needed
    // because an installed sender is kept, so one left from elsewhere would hide whether the
    // library installs its own. The old value is kept for the last line.
    const script::MailSender previous = script::InstallMailSender({});
    { const LibraryInstalled library; }
    // Read after the guard's block has ended, so the sender is expected to remain although the
    // guard is gone.
    const script::MailSender smtp = script::InstalledMailSender();
    // Fatal, since an empty sender cannot be called in the next step.
    ASSERT_TRUE(smtp);
    std::string error;
    // The body of 7501 characters is meant to be refused for its length, so the real sender can be
    // recognised without a mail server. The result 0 goes with a text in error.
    EXPECT_EQ(smtp("127.0.0.1", "d", "a@b", "c@d", "s", std::string(7501, 'x'), error, {}), 0);
    // The exact text matters: a failed connection could also give 0, but with another message, and
    // would not show that the length was checked first.
    EXPECT_EQ(error, "SendMail: message is too long");
    const script::MailSender own = [](const std::string&, const std::string&, const std::string&,
                                      const std::string&, const std::string&, const std::string&,
                                      std::string&, const script::MailKeepGoing&) { return 7; };
    // Installed before the guard is created, which is the order the rule is about: the library may
    // fill an empty slot but must not replace a sender.
    script::InstallMailSender(own);
    { const LibraryInstalled library; }
    // The sender takes its error text by reference and needs a variable to bind to, although this
    // one never writes to it.
    std::string unused;
    // Getting 7 means the call reached the test's own sender, so installing the library left it in
    // place.
    EXPECT_EQ(script::InstalledMailSender()("", "", "", "", "", "", unused, {}), 7);
    // The sender belongs to the whole program and not to a session, so it is put back for the
    // tests that follow.
    script::InstallMailSender(previous);
}

} // namespace
