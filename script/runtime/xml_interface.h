// The binding to the XML document library, loaded by name on first need.
#pragma once

#include <mutex>

#include "platform/xml/tarvex_xml.h"

namespace quon {

// One binding for the program. The library is loaded at most once per run; a missing library or entry
// point leaves every XML function failing with "Failed to load XML.DLL".
class TXMLinterface {
public:
    static TXMLinterface& Instance();

    // true when the library is loaded and every entry point was found.
    bool BindLibrary();
    // BindLibrary, raising KError "Failed to load XML.DLL" on false.
    void RequireLibrary();

    decltype(&::ReadDocumentFromFile) ReadDocumentFromFile = nullptr;
    decltype(&::ReadDocumentFromString) ReadDocumentFromString = nullptr;
    decltype(&::GetNodeType) GetNodeType = nullptr;
    decltype(&::GetNodeName) GetNodeName = nullptr;
    decltype(&::GetNodeNameLen) GetNodeNameLen = nullptr;
    decltype(&::GetNodeValue) GetNodeValue = nullptr;
    decltype(&::GetNodeValueLen) GetNodeValueLen = nullptr;
    decltype(&::GetNrOfChildren) GetNrOfChildren = nullptr;
    decltype(&::GetElementByName) GetElementByName = nullptr;
    decltype(&::GetNrOfAttributes) GetNrOfAttributes = nullptr;
    decltype(&::GetChild) GetChild = nullptr;
    decltype(&::GetAttribute) GetAttribute = nullptr;
    decltype(&::GetAttributeByName) GetAttributeByName = nullptr;
    decltype(&::GetDocumentElement) GetDocumentElement = nullptr;
    decltype(&::CreateDocument) CreateDocument = nullptr;
    decltype(&::AddNewNode) AddNewNode = nullptr;
    decltype(&::AddNode) AddNode = nullptr;
    decltype(&::ReplaceNode) ReplaceNode = nullptr;
    decltype(&::AddAttribute) AddAttribute = nullptr;
    decltype(&::CloseDocument) CloseDocument = nullptr;
    decltype(&::WriteDocument) WriteDocument = nullptr;
    decltype(&::WriteDocumentToFile) WriteDocumentToFile = nullptr;
    decltype(&::Exists) Exists = nullptr;
    decltype(&::GetError) GetError = nullptr;

    TXMLinterface(const TXMLinterface&) = delete;
    TXMLinterface& operator=(const TXMLinterface&) = delete;

private:
    TXMLinterface() = default;
    ~TXMLinterface();
    bool Load();

    std::once_flag tried_;
    bool failed_ = false;
    void* module_ = nullptr;
};

} // namespace quon
