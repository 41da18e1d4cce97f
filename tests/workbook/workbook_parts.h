// Hand-made xlsx packages for tests: the XML of each part written out, so a
// test can put into a workbook exactly what it wants to read (rich text,
// shared formulas, hostile content). The zip container comes from the
// engine's package writer; everything inside is the test's own text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "workbook/package.h"

namespace test_parts {

inline const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

//! A worksheet part with the given sheetData content and what follows it.
inline std::string Sheet(const std::string& rows, const std::string& after = "", const std::string& before = "") {
  // The three strings are pasted in without escaping, with `before` ahead of sheetData and `after`
  // behind it, so a test can put elements such as sheetProtection in the order the worksheet
  // schema needs.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" + kMain +
         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" + before +
         "<sheetData>" + rows + "</sheetData>" + after + "</worksheet>";
}

// A test sets the fields it needs and then calls Build. Every default gives a package that opens:
// no shared strings, no calculation chain, the 1900 date system, and the two cell formats below.
struct Parts {
  std::vector<std::string> sheets;  //!< worksheet parts, in tab order
  std::string shared_strings;       //!< sharedStrings part ("" for none)
  // cellXfs index 0 has format 0 and index 1 has the custom format 164 "0000". So a cell written
  // with s="1" reads with the code "0000", which ValueElementsWithoutContentAreEmptyCells checks
  // on C1.
  std::string styles = "<styleSheet xmlns=\"" + kMain +
                       "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0000\"/></numFmts>"
                       "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/>"
                       "</cellXfs></styleSheet>";
  // The chain holds one entry, B1 with i="1", which points at the first worksheet.
  bool calc_chain = false;  //!< add a calculation chain naming B1
  bool date1904 = false;    //!< the 1904 date system

  // Gathers (part path, XML) pairs while the workbook, its relationships and the content types
  // grow in step, then hands the whole list to the package writer.
  std::string Build() const {
    std::string types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    std::string wb = "<workbook xmlns=\"" + kMain +
                     "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
                     (date1904 ? "<workbookPr date1904=\"1\"/>" : "") + "<sheets>";
    std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const std::string rel_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::vector<std::pair<std::string, std::string>> parts;
    // Sheet i takes the number n = i + 1 for its name, sheetId, relationship id and part path
    // alike. For example sheets[0] becomes "Sheet1", rId1, xl/worksheets/sheet1.xml.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      wb += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel_type + "worksheet\" Target=\"worksheets/sheet" + n +
              ".xml\"/>";
      types += "<Override PartName=\"/xl/worksheets/sheet" + n +
               ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
      parts.emplace_back("xl/worksheets/sheet" + n + ".xml", sheets[i]);
    }
    wb += "</sheets></workbook>";
    // The fixed ids rIdS, rIdT and rIdC can never collide with the numbered rIdN of the
    // worksheets. Styles gets no Override and is typed by the Default for the xml extension.
    rels += "<Relationship Id=\"rIdS\" Type=\"" + rel_type + "styles\" Target=\"styles.xml\"/>";
    parts.emplace_back("xl/styles.xml", styles);
    // An empty string means neither the part nor its relationship is written. Cells with t="s"
    // would then have no table to index into.
    if (!shared_strings.empty()) {
      rels += "<Relationship Id=\"rIdT\" Type=\"" + rel_type + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
      parts.emplace_back("xl/sharedStrings.xml", shared_strings);
    }
    // Only the calculation chain gets an Override besides the workbook and the sheets. The
    // engine's removal of the chain is checked against all three entries added here.
    if (calc_chain) {
      rels += "<Relationship Id=\"rIdC\" Type=\"" + rel_type + "calcChain\" Target=\"calcChain.xml\"/>";
      types +=
          "<Override PartName=\"/xl/calcChain.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>";
      parts.emplace_back("xl/calcChain.xml", "<calcChain xmlns=\"" + kMain + "\"><c r=\"B1\" i=\"1\"/></calcChain>");
    }
    rels += "</Relationships>";
    types += "</Types>";
    // The workbook and both relationship parts are added only now, because their text is complete
    // only after the sheet loop and the optional parts.
    parts.emplace_back("xl/workbook.xml", wb);
    parts.emplace_back("xl/_rels/workbook.xml.rels", rels);
    parts.emplace_back("_rels/.rels",
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"" +
                           rel_type + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    // The content types are finished last, but this puts them first in the list passed to the
    // package writer.
    parts.insert(parts.begin(), {"[Content_Types].xml", types});
    return workbook::Package::Build(parts, "test");
  }
};

}  // namespace test_parts
