#pragma once
// Reading a macro file into an XML document, shared by the macro reader and the pad colours.

#include <string>

#include <tinyxml.h>

// Reads the file at `path` (relative paths resolve in the data folder) into `doc`, with the XML
// library's whitespace condensing on. A file that is not XML, or only partly, leaves in `doc` what
// could be read; a file nested deeper than any macro leaves `doc` empty. False when no regular file
// is at `path`.
bool readMacroDocument(const std::string& path, TiXmlDocument& doc);

// The document's first node, which the reader takes as the root whatever its name; null when empty.
inline TiXmlNode* macroRoot(TiXmlDocument& doc) { return doc.FirstChild(); }
