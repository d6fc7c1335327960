// Named ids of the string-table texts the code loads, so a call site says which text it shows.
// The texts are in resources/strings/, one fragment per part of the program.
#pragma once

#include <cstdint>

// script_core.inc
inline constexpr std::uint32_t kStrVariableNotRemovable = 134;
// The number is the only link between a constant and its text. If it changes here but not in its
// fragment, the code still compiles, and the lookup then returns an empty view, or another text if
// the new number belongs to one.
inline constexpr std::uint32_t kStrIndexGroupCount = 135;
inline constexpr std::uint32_t kStrInternalTableFunction = 136;
// The numbers have gaps, as from 136 to 151 here, so they can't serve as array positions or loop
// bounds. StringTableText searches for the first row whose id is not below the wanted one and
// accepts it only when the two are equal, so an id in a gap without a row gives an empty view, not
// its neighbour's text.
inline constexpr std::uint32_t kStrProgramAffectsVariables = 151;
inline constexpr std::uint32_t kStrTypeHasNoAdd = 188;
inline constexpr std::uint32_t kStrCannotAddTypes = 189;
inline constexpr std::uint32_t kStrNoMatchingFunctor = 197;
inline constexpr std::uint32_t kStrAmbiguousFunction = 207;
// A jump such as 207 to 61245 costs no space, because the table holds one entry for each row and
// none for the numbers between them.
inline constexpr std::uint32_t kStrVariableExists = 61245;
inline constexpr std::uint32_t kStrRowOverflow = 61249;
inline constexpr std::uint32_t kStrColumnOverflow = 61250;
inline constexpr std::uint32_t kStrInternalFieldOverwrite = 61255;
inline constexpr std::uint32_t kStrNoObjectNamed = 61277;
inline constexpr std::uint32_t kStrCircularReference = 61278;
// The values need not rise down the list: 30101 follows 61278 here. The table sorts its rows by id
// before the first lookup, so neither the order of these constants nor that of the fragments
// affects which text is found.
inline constexpr std::uint32_t kStrNameOfType = 30101;
inline constexpr std::uint32_t kStrNameReserved = 30102;
inline constexpr std::uint32_t kStrNameOfFunction = 30103;
inline constexpr std::uint32_t kStrNameWithApostrophe = 30104;

// session.inc
inline constexpr std::uint32_t kStrInvalidFileName = 137;
// The low numbers of this section interleave with those of the section above: 137, 138, 144, 154,
// 173 and 199 all lie between 136 and 207. A free number therefore can't be read off one section;
// a new one has to be compared with the whole header and with script/builtins/builtin_strings.h.
inline constexpr std::uint32_t kStrInvalidLoadFormat = 138;
inline constexpr std::uint32_t kStrKeyNotUnique = 144;
inline constexpr std::uint32_t kStrNothingSelected = 154;
inline constexpr std::uint32_t kStrSubsetSortNeedsVector = 173;
inline constexpr std::uint32_t kStrContainsAllRowsColumns = 199;
// Two constants with the same value compile without complaint and show the same text.
// DuplicateStringIds can't reveal this, since it compares table rows and not constants; it reports
// an id only when two rows carry it.
inline constexpr std::uint32_t kStrCalculationCancelled = 31001;
inline constexpr std::uint32_t kStrExpressionLayerTooSmall = 31002;
inline constexpr std::uint32_t kStrLayerPayloadSize = 31003;
inline constexpr std::uint32_t kStrLayerShapeMismatch = 31004;
inline constexpr std::uint32_t kStrTableEntryCount = 31005;
inline constexpr std::uint32_t kStrFieldValueCount = 31006;
inline constexpr std::uint32_t kStrTableTimeCount = 31007;
inline constexpr std::uint32_t kStrTableTooLarge = 31008;
inline constexpr std::uint32_t kStrSubsetEntryBeyond = 31009;
inline constexpr std::uint32_t kStrSubsetEntryTwice = 31010;
inline constexpr std::uint32_t kStrNotASubset = 31011;
// The run stops at 31011 and resumes at 31020. Nothing relies on runs being unbroken, as each text
// is fetched by its own id.
inline constexpr std::uint32_t kStrSelectionFlagCount = 31020;
inline constexpr std::uint32_t kStrSelectionEntryMissing = 31021;
inline constexpr std::uint32_t kStrGroupingTooLarge = 31022;
inline constexpr std::uint32_t kStrGroupMatrixShape = 31023;
inline constexpr std::uint32_t kStrNoSuchEntry = 31024;
inline constexpr std::uint32_t kStrCannotMakeProgram = 31025;
inline constexpr std::uint32_t kStrSessionTooLarge = 31026;
inline constexpr std::uint32_t kStrSessionOutOfMemory = 31027;
// 61264 falls between 61255 and 61277 of the first section, so the high numbers are shared among
// sections just as the low ones are.
inline constexpr std::uint32_t kStrVariablePrefix = 61264;
inline constexpr std::uint32_t kStrCannotBeUnlocked = 61265;

// foundation.inc
inline constexpr std::uint32_t kStrPopupCodeNotClosed = 146;

// matrix_fields.inc
inline constexpr std::uint32_t kStrFieldNumberUnreadable = 145;
// 155 directly follows 154, which belongs to the session section. Neighbouring numbers say nothing
// about belonging together; the fragment named above a group does.
inline constexpr std::uint32_t kStrAbridgedBranchTip = 155;

// frame.inc
inline constexpr std::uint32_t kStrMetaScriptNotString = 166;
inline constexpr std::uint32_t kStrMetaScriptChangesGlobal = 167;
inline constexpr std::uint32_t kStrMenuItemParse = 168;
inline constexpr std::uint32_t kStrNamelessSession = 186;
// If two rows carry the same id, the lookup returns whichever the sort put first. std::sort does
// not keep the order of equal elements, so which text wins must not be relied on.
inline constexpr std::uint32_t kStrStatusAutomatic = 61227;
inline constexpr std::uint32_t kStrStatusFlipped = 61228;

// session_document.inc
inline constexpr std::uint32_t kStrTemplateDuringInitialisation = 175;
inline constexpr std::uint32_t kStrTemplateStoreImpossible = 176;
inline constexpr std::uint32_t kStrTemplateLoadImpossible = 177;
inline constexpr std::uint32_t kStrUnknownVariableLoading = 34001;
inline constexpr std::uint32_t kStrVariableContentsUnreadable = 34002;
inline constexpr std::uint32_t kStrSessionNotSaved = 34003;
inline constexpr std::uint32_t kStrFileNotOpened = 34004;
inline constexpr std::uint32_t kStrTemplateAfterInitialisation = 34005;
inline constexpr std::uint32_t kStrTemplateNeedsVariable = 34006;
// This group runs 34030 to 34032, then 34020 to 34023, then 34040 onwards. The last line of a
// group is thus not a reliable guide to its highest number.
inline constexpr std::uint32_t kStrLayerEntryLeftOut = 34030;
inline constexpr std::uint32_t kStrSubsetEntryLeftOut = 34031;
inline constexpr std::uint32_t kStrInitialValueLeftOut = 34032;
inline constexpr std::uint32_t kStrVariableLeftOut = 34020;
inline constexpr std::uint32_t kStrVariableNeedsName = 34021;
inline constexpr std::uint32_t kStrStepLeftOut = 34022;
inline constexpr std::uint32_t kStrVariableRenamedAtLoad = 34023;
inline constexpr std::uint32_t kStrWindowPlacedAnew = 34040;
inline constexpr std::uint32_t kStrWindowEntryLeftOut = 34041;
inline constexpr std::uint32_t kStrLayoutNamesNoSubset = 34042;
inline constexpr std::uint32_t kStrWindowsOfNoSubset = 34043;
inline constexpr std::uint32_t kStrProfilesEntryLeftOut = 34044;
inline constexpr std::uint32_t kStrLayoutHeadUnreadable = 34045;
inline constexpr std::uint32_t kStrUnknownLayoutEntry = 34046;
inline constexpr std::uint32_t kStrLayoutEntryMended = 34047;

// classification.inc
inline constexpr std::uint32_t kStrClassifierKeysUnmatched = 184;

// builtins.inc
inline constexpr std::uint32_t kStrTrustWriteFile = 32013;
// This block continues the 32001 to 32011 of script/builtins/builtin_strings.h, so both headers
// have to be read before a number near 32000 is taken.
inline constexpr std::uint32_t kStrGroupNeedsName = 32014;
inline constexpr std::uint32_t kStrFieldNeedsTitle = 32015;

// query.inc
inline constexpr std::uint32_t kStrOperandNotQuery = 37001;
// An id without a row raises no error: the view that comes back has length zero and a null data
// pointer. Code that needs a C string has to allow for that before it uses the pointer.
inline constexpr std::uint32_t kStrRegexInvalid = 37002;
inline constexpr std::uint32_t kStrRegexMatchFailed = 37003;
inline constexpr std::uint32_t kStrQueryProgramType = 37004;
inline constexpr std::uint32_t kStrStoredQueryName = 37005;
inline constexpr std::uint32_t kStrStoredQueryDelete = 37006;
inline constexpr std::uint32_t kStrStoredQueryStore = 37007;
inline constexpr std::uint32_t kStrStoredQueryDamaged = 37008;
inline constexpr std::uint32_t kStrStoredQueryOpen = 37009;
inline constexpr std::uint32_t kStrQueriesTooDeep = 37010;

// builtins2.inc
inline constexpr std::uint32_t kStrPolynomialDegreeTooHigh = 38501;
inline constexpr std::uint32_t kStrTimeShiftImpossible = 38502;
// 38503 has no name here, so counting on from 38502 would give the wrong id for this text.
inline constexpr std::uint32_t kStrScriptTooLarge = 38504;
inline constexpr std::uint32_t kStrScriptNotFound = 38505;
inline constexpr std::uint32_t kStrTrustQuestion = 38506;
inline constexpr std::uint32_t kStrTrustRefused = 38507;
inline constexpr std::uint32_t kStrScriptUnreadable = 38508;
inline constexpr std::uint32_t kStrTrustStartProgram = 38509;
inline constexpr std::uint32_t kStrTrustScriptMarked = 38512;
// 38510 and 38511 stand after 38512, so the next number after this group follows from its largest
// value, 38513, and not from its position in the list.
inline constexpr std::uint32_t kStrTrustHostQuestion = 38510;
inline constexpr std::uint32_t kStrTrustHostRefused = 38511;
inline constexpr std::uint32_t kStrScriptHoldsNul = 38513;

// import_engine.inc
inline constexpr std::uint32_t kStrRecordLacksKey = 38801;
inline constexpr std::uint32_t kStrRecordLacksKeyAtLine = 38802;
inline constexpr std::uint32_t kStrDesignNoArrayKeys = 38803;
inline constexpr std::uint32_t kStrArrayKeyTwice = 38804;
inline constexpr std::uint32_t kStrTitleRowNotFound = 38805;
inline constexpr std::uint32_t kStrFileLacksColumn = 38806;
inline constexpr std::uint32_t kStrArrayWithoutFile = 38807;
inline constexpr std::uint32_t kStrUnknownIds = 38808;
inline constexpr std::uint32_t kStrUnknownIdsInFile = 38809;
inline constexpr std::uint32_t kStrMoreFiles = 38810;
inline constexpr std::uint32_t kStrTitleLine = 38811;
// The lookup returns the stored text unchanged and forms no plural, so the call site has to choose
// between 38811 and 38812 itself.
inline constexpr std::uint32_t kStrTitleLines = 38812;
inline constexpr std::uint32_t kStrFormatWithTitles = 38813;
inline constexpr std::uint32_t kStrSpotIdTwice = 38814;
inline constexpr std::uint32_t kStrGeneIdsRepeat = 38815;
inline constexpr std::uint32_t kStrRepeatRowsLeft = 38816;
inline constexpr std::uint32_t kStrReimportMatched = 38817;
inline constexpr std::uint32_t kStrReimportAdded = 38818;
inline constexpr std::uint32_t kStrReimportMissing = 38819;
inline constexpr std::uint32_t kStrReimportNoSharedKey = 38820;
// The ids go from 38820 to 38841 here and from 38850 to 38891 further down, though all of them
// belong to the same fragment.
inline constexpr std::uint32_t kStrAnnotationUnopened = 38841;
inline constexpr std::uint32_t kStrAnnotationMatchedSome = 38842;
inline constexpr std::uint32_t kStrAnnotationMatchedNone = 38843;
inline constexpr std::uint32_t kStrAnnotationBySpot = 38844;
inline constexpr std::uint32_t kStrAnnotationBetterColumn = 38845;
inline constexpr std::uint32_t kStrAnnotationShortLines = 38846;
inline constexpr std::uint32_t kStrAnnotationInOrder = 38847;
inline constexpr std::uint32_t kStrAnnotationMatchedAll = 38848;
inline constexpr std::uint32_t kStrAnnotationRepeatedKeys = 38849;
inline constexpr std::uint32_t kStrAnnotationKeyTitle = 38850;
inline constexpr std::uint32_t kStrTrustImportScript = 38891;
inline constexpr std::uint32_t kStrTrustDatabaseConnection = 38892;
inline constexpr std::uint32_t kStrTrustImportDefinitions = 38893;

// script_runtime_files.inc
inline constexpr std::uint32_t kStrTrustCopyFile = 39301;
inline constexpr std::uint32_t kStrTrustRename = 39302;
inline constexpr std::uint32_t kStrTrustDeleteFile = 39303;
inline constexpr std::uint32_t kStrTrustCreateFolder = 39304;
inline constexpr std::uint32_t kStrTrustUnpack = 39305;
inline constexpr std::uint32_t kStrTrustRegistryValue = 39306;
inline constexpr std::uint32_t kStrTrustSendMail = 39307;
inline constexpr std::uint32_t kStrLengthPastEnd = 39308;
inline constexpr std::uint32_t kStrNoMailSender = 39309;

// script_runtime_network.inc
inline constexpr std::uint32_t kStrTrustConnectDatabase = 39320;
// This section starts at 39320 while the one above ends at 39309, so the two fragments share the
// 393xx numbers and an addition to either must stay clear of the other.
inline constexpr std::uint32_t kStrTrustChangeDatabase = 39321;
inline constexpr std::uint32_t kStrTrustFetchUrl = 39322;
inline constexpr std::uint32_t kStrTrustConnectFtp = 39323;
inline constexpr std::uint32_t kStrTrustUploadFtp = 39324;
inline constexpr std::uint32_t kStrTrustDeleteFtp = 39325;

// matrix_commands.inc
inline constexpr std::uint32_t kStrAnalysisNotCalculated = 274;
