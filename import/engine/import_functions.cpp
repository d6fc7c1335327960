// The import script functions over the import engine and the definition files.
#include "import/engine/import_functions.h"

#include <algorithm>
#include <cctype>

#include "foundation/arg_string.h"
#include "import/engine/definition_dialogs.h"
#include "import/engine/definition_texts.h"
#include "import/engine/local_file.h"
#include "import/experiment_design.h"
#include "import/formats.h"
#include "import/mappings.h"
#include "import/xml_text.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/type_registry.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KSubsetAccess;
using session::KTableInfo;
using session::Session;

namespace script {

namespace {

// Offers the import engine and the stored format and mapping definitions to scripts as functions.
// Constructors declare the signature; the work is done in Evaluate where progress is needed and in
// Compute otherwise, both reaching script values through typed references. Experiments, formats
// and mappings travel as XML text, so a script can fetch one, change it and hand it back. The
// functions registered together share one context, which carries the script loader, the definition
// folders and the permission check. Definition lists are loaded from those folders inside the call
// that needs them.
template <class T> T& Argument(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<T>::Get(arguments[i]);
}

std::string& StringResult(KObject& result) {
    return *CheckedRef<std::string>::Get(result);
}

// Compares without regard to case, so "THIS" matches and "this " does not. The sizes are compared
// first because std::equal reads as many characters from kThis as the name has. Only the name's
// side is lowered, so kThis must stay in lower case.
bool IsThis(const std::string& name) {
    static constexpr std::string_view kThis = "this";
    return name.size() == kThis.size() &&
           std::equal(name.begin(), name.end(), kThis.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Serves both Formats and Mappings. A failed load becomes a KError with the text the list
// gathered, so callers go on only with a list that reported success.
template <class List> void LoadList(List& list, const import::DefinitionFolders& folders) {
    std::string errors;
    if (!list.Load(folders, &errors)) throw KError(errors);
}

// The design of the session for reading its definitions; null before any import.
import::ExperimentDesign* SessionDesign(Session* session){return session ? session->ExperimentDesign()
                                                                         : nullptr;
} // namespace

} // namespace script

KImportFamilyFunction::KImportFamilyFunction(Session* sessionIn, ImportContextPtr context, std::string name,
                                             std::string help)
    : KSessionFunction(sessionIn, std::move(name), std::move(help), 0), context_(std::move(context)) {
    // The methods use context_ without testing it, so a missing context is replaced here by a
    // default one. A function built this way has a context of its own, shared with no other.
    if (!context_) context_ = std::make_shared<ImportFunctionContext>();
    AddCategory(Category(kCategorySession));
    AddCategory(Category(kCategoryImport));
}

// For functions that cannot work without a session. The ones that only read the design go through
// SessionDesign instead and treat a missing session like a missing design.
Session& KImportFamilyFunction::CheckedSession() const {
    if (!session) ThrowUndefinedReference();
    return *session;
}

KImportBase::KImportBase(Session* sessionIn, ImportContextPtr context, std::string name, std::string help,
                         bool fromFile, bool reimport)
    : KImportFamilyFunction(sessionIn, std::move(context), std::move(name), std::move(help)),
      fromFile_(fromFile), reimport_(reimport) {
    SetReturnType<int>();
    // The parameter's name tells script writers whether a file name or the XML text itself is
    // expected; Evaluate makes the same choice from fromFile_.
    AddParameter<std::string>(fromFile ? "experimentFile" : "experimentString");
    BuildSignature();
}

// Reads the whole design into a local object before ImportDesign is given the session, so a design
// that cannot be read changes no session data. The result is 0 whenever the call returns normally;
// failures leave as exceptions.
void KImportBase::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    const std::string& argument = Argument<std::string>(arguments, 0);
    *CheckedRef<int>::Get(result) = 0;
    // Taken before the design is read, so a call without a session fails for that reason even when
    // its argument is faulty too.
    Session& s = CheckedSession();
    import::ExperimentDesign design;
    std::string error;
    // A design that reads only in part is refused from a text as from a file: importing half a design
    // would fill the session from the wrong definitions.
    const bool read = fromFile_ ? import::ReadExperimentFile(import::LocalFile(argument), design, &error)
                                : import::ReadXmlText(argument, design, &error);
    if (!read) throw KError(error);
    import::ImportDesign(s, design, reimport_, progress, context_->loadScript, context_->allow);
}

// Collects the session variables that a first import accounts for: imported layers, the session
// itself, both tables, one grouping per axis and the complete set. A reimport, or a function
// without a session, adds nothing. Entries are appended, so what the list already holds is kept.
void KImportBase::AddAssignedVariables(VariableList& list) const {
    if (reimport_ || !session) return;
    try {
        for (const auto& layer : session->Layers()) {
            VariableRecord* v = layer->data.GetVariable();
            // Imported layers are told apart only by their comment, which the import run fills
            // from the staged layer's description. The test is case-sensitive and includes the
            // blank, so a layer whose comment is rewritten without this beginning is no longer
            // listed.
            if (v && v->comment.starts_with("Imported ")) list.push_back({v, 0});
        }
        if (VariableRecord* v = session->SessionVariable()) list.push_back({v, 0});
        // The row table comes first, then the column table; a table without a variable is passed
        // over.
        for (bool rows : {true, false})
            if (VariableRecord* v = session->GetTableInfo(rows)->GetVariable()) list.push_back({v, 0});
        for (bool rows : {true, false}) {
            const KTableInfo& table = *session->GetTableInfo(rows);
            // The axis's current grouping is preferred and the default one stands in when there is
            // none, so an axis adds at most one grouping.
            VariableRecord* v = table.CurrentGroupsVariable();
            if (!v) v = table.DefaultGroupsVariable();
            if (v) list.push_back({v, 0});
        }
        if (KSubsetAccess* complete = session->CompleteSet())
            if (VariableRecord* v = complete->GetVariable()) list.push_back({v, 0});
    } catch (const std::exception&) {
        // What was collected stays; a session in the middle of being built may lack some of it.
    }
}

// The two flags that end each of these four constructor calls are fromFile and reimport: true,
// false for Import; false, false for ImportString; true, true for Reimport; false, true for
// ReimportString. Beyond name and help text they are all that sets the four apart, since the work
// is done in KImportBase.
ImportFunc::ImportFunc(Session* sessionIn, ImportContextPtr context)
    : KImportBase(sessionIn, std::move(context), "Import", "Imports a experimental setup from a file.", true,
                  false) {}
ImportFuncStr::ImportFuncStr(Session* sessionIn, ImportContextPtr context)
    : KImportBase(sessionIn, std::move(context), "ImportString",
                  "Imports a experimental setup from a string.", false, false) {}
ReimportFunc::ReimportFunc(Session* sessionIn, ImportContextPtr context)
    : KImportBase(sessionIn, std::move(context), "Reimport", "Reimports a experimental setup from a file.",
                  true, true) {}
ReimportFuncStr::ReimportFuncStr(Session* sessionIn, ImportContextPtr context)
    : KImportBase(sessionIn, std::move(context), "ReimportString",
                  "Reimports a experimental setup from a string.", false, true) {}

GetExperiment::GetExperiment(Session* sessionIn, ImportContextPtr context)
    : KImportFamilyFunction(sessionIn, std::move(context), "GetExperiment",
                            "Gets an string representation of the current experiment.") {
    SetReturnType<std::string>();
    BuildSignature();
}

void GetExperiment::Compute(KObject& result, ArgumentList&) {
    std::string& r = StringResult(result);
    const import::ExperimentDesign* design = SessionDesign(session);
    // Without a design the result is the XML declaration alone, not an empty string and not the
    // empty experiment that NewExperiment gives.
    r = design ? import::XmlText(*design) : import::XmlDeclarationText();
}

NewExperiment::NewExperiment(Session* sessionIn, ImportContextPtr context)
    : KImportFamilyFunction(sessionIn, std::move(context), "NewExperiment",
                            "Gets an string representation of an empty experiment.") {
    SetReturnType<std::string>();
    BuildSignature();
}

void NewExperiment::Compute(KObject& result, ArgumentList&) {
    // The text is made from a default-constructed design, so a change to the defaults of
    // ExperimentDesign shows up in what scripts receive. NewFormat and NewMapping depend on their
    // types in the same way.
    StringResult(result) = import::XmlText(import::ExperimentDesign());
}

NewFormat::NewFormat(Session* sessionIn, ImportContextPtr context)
    : KImportFamilyFunction(sessionIn, std::move(context), "NewFormat",
                            "Gets an string representation of an empty format.") {
    SetReturnType<std::string>();
    BuildSignature();
}

void NewFormat::Compute(KObject& result, ArgumentList&) {
    StringResult(result) = import::XmlText(import::Format());
}

NewMapping::NewMapping(Session* sessionIn, ImportContextPtr context)
    : KImportFamilyFunction(sessionIn, std::move(context), "NewMapping",
                            "Gets an string representation of an empty mapping.") {
    SetReturnType<std::string>();
    AddParameter<std::string>("formatname");
    BuildSignature();
}

void NewMapping::Compute(KObject& result, ArgumentList& arguments) {
    import::Mapping mapping;
    // The format name is taken as given and not looked up, so a mapping can be started for a
    // format that is not stored yet.
    mapping.Format = Argument<std::string>(arguments, 0);
    StringResult(result) = import::XmlText(mapping);
}

GetFormat::GetFormat(Session* sessionIn, ImportContextPtr context)
    : KImportFamilyFunction(
          sessionIn, std::move(context), "GetFormat",
          "Gets an string representation of the format called 'name' (empty string is current).") {
    SetReturnType<std::string>();
    AddParameter<std::string>("name");
    BuildSignature();
}

void GetFormat::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = Argument<std::string>(arguments, 0);
    std::string& r = StringResult(result);
    // These names are settled before the folders are read, so a stored format called "this", in
    // whatever case, cannot be fetched by that name here.
    if (name.empty() || IsThis(name)) {
        // The current format is the one the session's design names.
        import::ExperimentDesign* design = SessionDesign(session);
        // A session without a design, or a design that names no format, gives the default format
        // rather than an error.
        r = design && !design->Format.empty() ? import::XmlText(design->GetFormat())
                                              : import::XmlText(import::Format());
        return;
    }
    import::Formats formats;
    LoadList(formats, context_->folders);
    // An unknown name gives an empty string, which a script can tell from a default format's XML.
    // Contains is asked first so that Find is called only for a name that is there.
    r = formats.Contains(name) ? import::XmlText(formats.Find(name)) : std::string();
}

GetMapping::GetMapping(Session* sessionIn, ImportContextPtr context)
    : KImportFamilyFunction(sessionIn, std::move(context), "GetMapping",
                            "Gets an string representation of the mapping called 'name' (empty string is "
                            "current) of format 'fmt'.") {
    SetReturnType<std::string>();
    AddParameter<std::string>("name");
    AddParameter<std::string>("fmt");
    BuildSignature();
}

void GetMapping::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = Argument<std::string>(arguments, 0);
    std::string& r = StringResult(result);
    // Only the empty name means the current mapping; "this" is looked up like another name, unlike
    // in GetFormat.
    if (name.empty()) {
        import::ExperimentDesign* design = SessionDesign(session);
        // When the design has a mapping it is returned whatever fmt says; fmt matters only for the
        // empty mapping made below.
        if (const import::Mapping* current = design ? design->GetMapping() : nullptr) {
            r = import::XmlText(*current);
            return;
        }
        import::Mapping empty;
        // An undefined fmt is accepted here and leaves the mapping's format at its default.
        if (arguments[1].value) empty.Format = Argument<std::string>(arguments, 1);
        r = import::XmlText(empty);
        return;
    }
    // Read only after the empty-name case has returned, because that case must also work with fmt
    // undefined. A stored mapping is found by name and format together.
    const std::string& format = Argument<std::string>(arguments, 1);
    import::Mappings mappings;
    LoadList(mappings, context_->folders);
    r = mappings.Contains(name, format) ? import::XmlText(mappings.Find(name, format)) : std::string();
}

GetAllFormats::GetAllFormats(Session* sessionIn, ImportContextPtr context)
    : KImportFamilyFunction(sessionIn, std::move(context), "GetAllFormats",
                            "Gets a tabdelimited list of formats.") {
    SetReturnType<std::string>();
    BuildSignature();
}

void GetAllFormats::Compute(KObject& result, ArgumentList&) {
    std::string& r = StringResult(result);
    import::Formats formats;
    LoadList(formats, context_->folders);
    r = import::FormatNames(formats);
}

GetAllMappings::GetAllMappings(Session* sessionIn, ImportContextPtr context)
    : KImportFamilyFunction(sessionIn, std::move(context), "GetAllMappings",
                            "Gets a tabdelimited list of mappings of format 'fmt'.") {
    SetReturnType<std::string>();
    AddParameter<std::string>("fmt");
    BuildSignature();
}

void GetAllMappings::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& format = Argument<std::string>(arguments, 0);
    std::string& r = StringResult(result);
    import::Mappings mappings;
    LoadList(mappings, context_->folders);
    r = import::MappingNamesOf(mappings, format);
}

AddFormat::AddFormat(Session* sessionIn, ImportContextPtr context)
    : KImportFamilyFunction(sessionIn, std::move(context), "AddFormat", "Adds a new format in XML format.") {
    SetReturnType<int>();
    AddParameter<std::string>("format");
    BuildSignature();
}

// Asks before the custom definition folder is changed, and names that folder in the question. A
// refusal arrives as a KError from the check, so callers must call this before they write. Without
// a session or a check nothing is asked and the caller goes on.
void KImportFamilyFunction::AllowDefinitionChange() const {
    if (session && context_->allow)
        context_->allow(*session, ArgString(LoadResString(kStrTrustImportDefinitions)).Arg(context_->folders.custom.string()).Text());
}

void AddFormat::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& text = Argument<std::string>(arguments, 0);
    *CheckedRef<int>::Get(result) = 0;
    // Must stay ahead of AddFormatText: a refusal thrown here then leaves the stored definitions
    // as they were.
    AllowDefinitionChange();
    import::AddFormatText(text, context_->folders);
}

AddMapping::AddMapping(Session* sessionIn, ImportContextPtr context)
    : KImportFamilyFunction(sessionIn, std::move(context), "AddMapping",
                            "Adds a new mapping in XML format.") {
    SetReturnType<int>();
    AddParameter<std::string>("mapping");
    BuildSignature();
}

void AddMapping::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& text = Argument<std::string>(arguments, 0);
    *CheckedRef<int>::Get(result) = 0;
    AllowDefinitionChange();
    import::AddMappingText(text, context_->folders);
}

namespace {

// The progress window stays hidden while a dialog of the person is open, however the dialog ends.
class ProgressHidden {
public:
    explicit ProgressHidden(const ProgressLink& progress) : progress_(progress) { progress_.ShowProgress(false); }
    ~ProgressHidden() { progress_.ShowProgress(true); }
    // A copy would show the progress window again from its own destructor while the dialog is
    // still open.
    ProgressHidden(const ProgressHidden&) = delete;
    ProgressHidden& operator=(const ProgressHidden&) = delete;

private:
    // Held by reference, so the link must outlive this object; both uses below keep it in an inner
    // block of Evaluate.
    const ProgressLink& progress_;
};

import::DefinitionDialogs& NeededDialogs(const char* function) {
    import::DefinitionDialogs* dialogs = import::InstalledDefinitionDialogs();
    // Called before the progress window is hidden, so a run without dialogs fails without touching
    // it.
    if (!dialogs)
        throw KError(std::string(function) +
                     " opens a dialog of the workbench: it cannot run without windows (tarvex-script has none).");
    return *dialogs;
}

} // namespace

DefineFormat::DefineFormat(Session* sessionIn, ImportContextPtr context)
    : KImportFamilyFunction(sessionIn, std::move(context), "DefineFormat",
                            "Allows the user to edit a format 'fmt' by the native dialog given the example file "
                            "'example'.") {
    SetReturnType<bool>();
    AddParameter<std::string>("fmt");
    AddParameter(GetType<std::string>(), "example");
    BuildSignature();
}

void DefineFormat::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    // A writable reference, because the confirmed format is written back through it. Until then
    // the edits live in the local format, so a cancelled dialog leaves the text as it was and the
    // result false.
    std::string& text = Argument<std::string>(arguments, 0);
    *CheckedRef<bool>::Get(result) = false;
    import::Format format;
    if (!import::ReadXmlText(text, format)) throw KError("Error in format.");
    const std::string& example = Argument<std::string>(arguments, 1);
    format.ExampleFile = example;
    // Set whatever the given text says, so the dialog starts with both this flag and the example
    // file replaced.
    format.TwoColour = true;
    import::DefinitionDialogs& dialogs = NeededDialogs("DefineFormat");
    Session& s = CheckedSession();
    bool confirmed = false;
    {
        // The inner block ends the hiding as soon as the dialog returns or throws, before the
        // answer is evaluated.
        const ProgressHidden hidden(progress);
        confirmed = dialogs.EditFormat(format, s);
    }
    if (!confirmed) return;
    text = import::WriteXmlText(format);
    *CheckedRef<bool>::Get(result) = true;
}

DefineMapping::DefineMapping(Session* sessionIn, ImportContextPtr context)
    : KImportFamilyFunction(sessionIn, std::move(context), "DefineMapping",
                            "Allows the user to edit a mapping in XML format by the native dialog.") {
    SetReturnType<bool>();
    AddParameter<std::string>("mapping");
    BuildSignature();
}

void DefineMapping::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    std::string& text = Argument<std::string>(arguments, 0);
    *CheckedRef<bool>::Get(result) = false;
    import::Mapping mapping;
    if (!import::ReadXmlText(text, mapping)) throw KError("Error in mapping format.");
    import::Formats formats;
    LoadList(formats, context_->folders);
    // The reference may point into formats, so that list has to stay in scope until EditMapping
    // has returned.
    const import::Format& format = formats.Find(mapping.Format);
    // The mapping takes its format's name, replacing the one in the given text. The caller sees
    // this only after confirming, when the text is written back.
    mapping.Name = format.Name;
    import::DefinitionDialogs& dialogs = NeededDialogs("DefineMapping");
    bool confirmed = false;
    {
        const ProgressHidden hidden(progress);
        confirmed = dialogs.EditMapping(format, mapping);
    }
    if (!confirmed) return;
    text = import::WriteXmlText(mapping);
    *CheckedRef<bool>::Get(result) = true;
}

void RegisterImportFunctions(FunctionTable& table, Session* session, ImportContextPtr context) {
    // Made once, before the first function is added; otherwise each constructor would fill in a
    // separate context of its own. The pointer is copied into the calls below, never moved,
    // because the next one needs it again.
    if (!context) context = std::make_shared<ImportFunctionContext>();
    table.Add(std::make_shared<ImportFunc>(session, context));
    table.Add(std::make_shared<ImportFuncStr>(session, context));
    table.Add(std::make_shared<ReimportFunc>(session, context));
    table.Add(std::make_shared<ReimportFuncStr>(session, context));
    table.Add(std::make_shared<GetExperiment>(session, context));
    table.Add(std::make_shared<NewExperiment>(session, context));
    table.Add(std::make_shared<NewFormat>(session, context));
    table.Add(std::make_shared<NewMapping>(session, context));
    table.Add(std::make_shared<GetFormat>(session, context));
    table.Add(std::make_shared<GetMapping>(session, context));
    table.Add(std::make_shared<GetAllFormats>(session, context));
    table.Add(std::make_shared<GetAllMappings>(session, context));
    table.Add(std::make_shared<AddFormat>(session, context));
    table.Add(std::make_shared<AddMapping>(session, context));
    table.Add(std::make_shared<DefineFormat>(session, context));
    table.Add(std::make_shared<DefineMapping>(session, context));
}

} // namespace script
