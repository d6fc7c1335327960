// The binding to the XML document library, loaded by name on first need.
#include "script/runtime/xml_interface.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "script/core/error.h"

namespace quon {

namespace {

template <class F> bool Resolve(void* module, const char* name, F& slot) {
    slot = reinterpret_cast<F>(::dlsym(module, name));
    return slot != nullptr;
}

// The build's library folder, the program's own folder and the library folder beside it, each by its full
// path, and only then the system's search: a search by name alone depends on whose run path the loader
// reads, which differs when a sanitizer's runtime stands between the program and the loader. The library
// stays loaded until the process ends, whatever its compiler marked it: its documents are still open when the
// binding goes at exit, and the leak checker must still find them in the library's own state.
void* OpenLibrary() {
    constexpr int kFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
    std::vector<std::filesystem::path> dirs{TARVEX_RUNTIME_LIBRARY_DIR};
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        dirs.push_back(exe.parent_path());
        dirs.push_back(exe.parent_path().parent_path() / "lib");
    }
    for (const auto& dir : dirs) {
        const std::filesystem::path candidate = dir / TARVEX_XML_LIBRARY;
        if (!std::filesystem::exists(candidate, ec)) continue;
        if (void* m = ::dlopen(candidate.c_str(), kFlags)) return m;
    }
    return ::dlopen(TARVEX_XML_LIBRARY, kFlags);
}

} // namespace

TXMLinterface& TXMLinterface::Instance() {
    static TXMLinterface binding;
    return binding;
}

TXMLinterface::~TXMLinterface() {
    if (module_) ::dlclose(module_);
}

bool TXMLinterface::Load() {
    module_ = OpenLibrary();
    if (!module_) return false;
    bool ok = true;
    ok &= Resolve(module_, "ReadDocumentFromFile", ReadDocumentFromFile);
    ok &= Resolve(module_, "ReadDocumentFromString", ReadDocumentFromString);
    ok &= Resolve(module_, "GetNodeType", GetNodeType);
    ok &= Resolve(module_, "GetNodeName", GetNodeName);
    ok &= Resolve(module_, "GetNodeNameLen", GetNodeNameLen);
    ok &= Resolve(module_, "GetNodeValue", GetNodeValue);
    ok &= Resolve(module_, "GetNodeValueLen", GetNodeValueLen);
    ok &= Resolve(module_, "GetNrOfChildren", GetNrOfChildren);
    ok &= Resolve(module_, "GetElementByName", GetElementByName);
    ok &= Resolve(module_, "GetNrOfAttributes", GetNrOfAttributes);
    ok &= Resolve(module_, "GetChild", GetChild);
    ok &= Resolve(module_, "GetAttribute", GetAttribute);
    ok &= Resolve(module_, "GetAttributeByName", GetAttributeByName);
    ok &= Resolve(module_, "GetDocumentElement", GetDocumentElement);
    ok &= Resolve(module_, "CreateDocument", CreateDocument);
    ok &= Resolve(module_, "AddNewNode", AddNewNode);
    ok &= Resolve(module_, "AddNode", AddNode);
    ok &= Resolve(module_, "ReplaceNode", ReplaceNode);
    ok &= Resolve(module_, "AddAttribute", AddAttribute);
    ok &= Resolve(module_, "CloseDocument", CloseDocument);
    ok &= Resolve(module_, "WriteDocument", WriteDocument);
    ok &= Resolve(module_, "WriteDocumentToFile", WriteDocumentToFile);
    ok &= Resolve(module_, "Exists", Exists);
    ok &= Resolve(module_, "GetError", GetError);
    return ok;
}

bool TXMLinterface::BindLibrary() {
    // Scripts may run on several calculation threads: the attempt is made once, and its outcome read after.
    std::call_once(tried_, [this] { failed_ = !Load(); });
    return !failed_;
}

void TXMLinterface::RequireLibrary() {
    if (!BindLibrary()) throw KError("Failed to load XML.DLL");
}

} // namespace quon
