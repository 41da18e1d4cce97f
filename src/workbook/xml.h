// XML helpers shared by the parts of the workbook engine: safe parsing,
// names without namespace prefixes, the spreadsheet's _xHHHH_ escapes, and
// escaping for the XML we write.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace workbook {

//! Parser options for reading parts: entities decoded, a single whitespace
//! text kept (a cell holding " "), document type nodes kept so they can be
//! refused.
inline constexpr unsigned kReadFlags = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype;
//! Parser options for parts we rewrite: everything kept.
inline constexpr unsigned kKeepFlags = kReadFlags | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;

//! Parses an XML part held in buffer (parsed in place: the buffer must
//! outlive doc). Throws Error (Corrupt) naming the file and part when the
//! XML is malformed or carries a document type declaration.
void ParseXml(pugi::xml_document& doc, std::string& buffer, const std::string& file, std::string_view part,
              unsigned flags = kReadFlags);

//! Makes the document's XML declaration (when it has one and names an
//! encoding) say UTF-8, the encoding every part we rewrite is written in: a
//! part read as UTF-16 would otherwise go out as UTF-8 bytes under a UTF-16
//! declaration, which other readers refuse.
void DeclareUtf8(pugi::xml_document& doc);

//! The local part of a qualified name ("x:row" -> "row").
std::string_view LocalName(const char* name);
//! The first child element with the given local name (null node when none).
pugi::xml_node Child(pugi::xml_node node, std::string_view local);
//! The next sibling element with the given local name.
pugi::xml_node NextSibling(pugi::xml_node node, std::string_view local);
//! The attribute with the given local name (any prefix).
pugi::xml_attribute Attr(pugi::xml_node node, std::string_view local);
//! An xsd:boolean attribute ("1", "true"); fallback when absent.
bool BoolAttr(pugi::xml_node node, std::string_view local, bool fallback);

//! Decodes the _xHHHH_ escapes of spreadsheet strings ("_x000D_" -> CR).
std::string DecodeXString(std::string_view s);
//! Encodes what XML cannot hold (control characters) and literal "_xHHHH_"
//! sequences as _xHHHH_ escapes.
std::string EncodeXString(std::string_view s);
//! Escapes s for XML text and attribute values (text::EscapeMarkup, Xml).
std::string XmlEscape(std::string_view s);

}  // namespace workbook
