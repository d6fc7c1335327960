/* The XML document library that scripts reach at run time: plain C calls on 32-bit node handles (0 means
   none) and zero-terminated UTF-8 strings. Loaded by name, so this header is its whole contract. */
#ifndef TARVEX_XML_H
#define TARVEX_XML_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The file name the library is loaded by. */
#define TARVEX_XML_LIBRARY "libtarvex_xml.so"

/* Receives the markup that WriteDocument writes, in pieces. */
typedef void (*TarvexXmlWrite)(void* context, const char* text, int32_t length);

/* Reading: the document node, 0 on failure with the reason in GetError. No network access, no external
   entities or DTDs are ever loaded. A string is taken as UTF-8 whatever its declaration says. */
int32_t ReadDocumentFromFile(const char* file);
int32_t ReadDocumentFromString(const char* text);
/* The text of the last failure of this thread; valid until the next call. */
const char* GetError(void);

/* Node kinds 1 to 13 (9 is a document); 0 for a handle that names no node. */
int32_t GetNodeType(int32_t node);
/* Lengths in bytes; the readers fill at most size - 1 bytes and a terminating zero. */
int32_t GetNodeNameLen(int32_t node);
void GetNodeName(int32_t node, char* buffer, int32_t size);
int32_t GetNodeValueLen(int32_t node);
void GetNodeValue(int32_t node, char* buffer, int32_t size);

int32_t GetNrOfChildren(int32_t node);
/* Child index from 0; 0 outside the children. */
int32_t GetChild(int32_t node, int32_t index);
/* The first child element called name; 0 when none. */
int32_t GetElementByName(int32_t node, const char* name);
int32_t GetNrOfAttributes(int32_t node);
int32_t GetAttribute(int32_t node, int32_t index);
int32_t GetAttributeByName(int32_t node, const char* name);

/* A new document with a root element of that name; 0 on failure. */
int32_t CreateDocument(const char* rootName);
int32_t GetDocumentElement(int32_t document);
/* A new node of the kind, appended as the parent's last child; 0 on failure (a kind that cannot be made
   there, a name that is no XML name). */
int32_t AddNewNode(int32_t parent, int32_t kind, const char* name, const char* value);

/* Statuses: 1 done, 0 refused with the reason in GetError. */
int32_t AddNode(int32_t parent, int32_t child);
int32_t ReplaceNode(int32_t oldNode, int32_t newNode);
int32_t AddAttribute(int32_t node, const char* name, const char* value);
/* Releases the document and all its nodes; every handle of them stops naming a node. */
int32_t CloseDocument(int32_t document);
/* The node's markup, without a declaration, every character outside ASCII as a character reference. */
int32_t WriteDocument(int32_t node, TarvexXmlWrite write, void* context);
/* The node as a file in ISO-8859-1 with its declaration; an existing file is replaced only once the new
   one is complete. */
int32_t WriteDocumentToFile(int32_t node, const char* file);
/* 1 when the handle names a node of an open document. */
int32_t Exists(int32_t node);

#ifdef __cplusplus
}
#endif

#endif
