// A spreadsheet workbook: opening the package, its sheets, and saving (see
// workbook.h).
#include "workbook/workbook.h"

#include <map>
#include <set>
#include <sstream>

#include "workbook/file_write.h"
#include "workbook/package_parts.h"
#include "workbook/sheet_io.h"
#include "workbook/xls_biff.h"
#include "workbook/xml.h"

namespace workbook {

namespace {

// The namespace of the 2006 pre-release of the format.
constexpr std::string_view kBetaNs = "http://schemas.microsoft.com/office/excel/2006/2";

// Same collector as in the styles code: it gathers a document's serialized bytes into a string.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Adds a UTF-8 declaration, then writes raw, with no indentation added to the parts it rewrites.
std::string Serialize(pugi::xml_document& doc) {
  DeclareUtf8(doc);
  StringWriter w;
  doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(w.out);
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The folder of a part ("xl/workbook.xml" -> "xl/").
std::string FolderOf(std::string_view part) {
  // A part at the package root has no slash and gives the empty folder.
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship target resolved against the source part's folder.
std::string ResolveTarget(const std::string& folder, std::string_view target) {
  // A leading slash makes the target relative to the package root; otherwise it is appended to the
  // source folder. The path is then split and normalized: empty and "." segments go, and ".."
  // drops the previous segment. For example, folder "xl/" and target "../customXml/item1.xml" give
  // "customXml/item1.xml". A ".." above the root is ignored.
  std::string path = target.starts_with('/') ? std::string(target.substr(1)) : folder + std::string(target);
  std::vector<std::string> segments;
  std::size_t start = 0;
  // Using <= lets a trailing slash yield one last empty segment, which is skipped before the npos
  // break ends the loop.
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string& s : segments) out += (out.empty() ? "" : "/") + s;
  return out;
}

// For "xl/workbook.xml" this gives "xl/_rels/workbook.xml.rels".
std::string RelsPartOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::string folder = slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
  const std::string file(slash == std::string_view::npos ? part : part.substr(slash + 1));
  return folder + "_rels/" + file + ".rels";
}

struct Relationship {
  std::string id, type, target;
};

// A missing relationships part yields an empty list. External targets are skipped because they
// name nothing inside the package. The other targets are resolved against source_folder so they
// can be passed straight to the package.
std::vector<Relationship> ReadRels(Package& package, const std::string& rels_part, const std::string& source_folder) {
  std::vector<Relationship> out;
  auto xml = package.ReadIfPresent(rels_part);
  if (!xml) return out;
  pugi::xml_document doc;
  ParseXml(doc, *xml, package.Label(), rels_part);
  for (pugi::xml_node r = Child(doc.document_element(), "Relationship"); r; r = NextSibling(r, "Relationship")) {
    if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
    out.push_back(Relationship{r.attribute("Id").value(), r.attribute("Type").value(),
                               ResolveTarget(source_folder, r.attribute("Target").value())});
  }
  return out;
}

// Rejects empty names, names starting or ending with an apostrophe, and names containing [ ] : * ?
// / or \.
bool ValidSheetName(std::string_view name) {
  if (name.empty() || name.front() == '\'' || name.back() == '\'') return false;
  // Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx). "Données"
  // has 8 bytes but 7 characters, so it passes the limit of 31.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < name.size(); ++i)
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) ++chars;
  if (chars > 31) return false;
  return name.find_first_of("[]:*?/\\") == std::string_view::npos;
}

// Writes a minimal styles part for a workbook made in memory: one font, the two fills none and
// gray125, one empty border, one cell style and one Normal named style. Every cell format points
// at index 0 of each. All custom number formats are written.
std::string FreshStyles(const Styles& styles) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\"";
  x += kMainNs;
  x += "\">";
  const auto& fmts = styles.CustomNumFmts();
  if (!fmts.empty()) {
    x += "<numFmts count=\"" + std::to_string(fmts.size()) + "\">";
    for (const auto& [id, code] : fmts)
      x += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + XmlEscape(code) + "\"/>";
    x += "</numFmts>";
  }
  x += "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
       "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
       "</fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
       "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  x += "<cellXfs count=\"" + std::to_string(styles.XfCount()) + "\">";
  for (std::uint32_t i = 0; i < styles.XfCount(); ++i) {
    const CellXf& xf = styles.Xf(i);
    x += "<xf numFmtId=\"" + std::to_string(xf.num_fmt) + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"";
    if (xf.num_fmt != 0) x += " applyNumberFormat=\"1\"";
    // A protection element is written only when it differs from the default, locked and not
    // hidden.
    if (!xf.locked || xf.hidden) {
      x += " applyProtection=\"1\"><protection locked=\"" + std::string(xf.locked ? "1" : "0") + "\" hidden=\"" +
           (xf.hidden ? "1" : "0") + "\"/></xf>";
    } else {
      x += "/>";
    }
  }
  x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
       "</styleSheet>";
  return x;
}

// The styles part with the cell formats and number formats added in memory.
std::string PatchStyles(const Styles& styles, std::string original, const std::string& label, const std::string& part) {
  pugi::xml_document doc;
  ParseXml(doc, original, label, part, kKeepFlags);
  pugi::xml_node root = doc.document_element();
  const std::string name = root.name();
  const std::string pfx = name.find(':') == std::string::npos ? "" : name.substr(0, name.find(':') + 1);

  const auto added_fmts = styles.AddedNumFmts();
  if (!added_fmts.empty()) {
    pugi::xml_node fmts = Child(root, "numFmts");
    // A missing numFmts is put first, which is where it belongs among the root's children.
    if (!fmts) fmts = root.prepend_child((pfx + "numFmts").c_str());
    for (const auto& [id, code] : added_fmts) {
      pugi::xml_node f = fmts.append_child((pfx + "numFmt").c_str());
      f.append_attribute("numFmtId").set_value(std::to_string(id).c_str());
      f.append_attribute("formatCode").set_value(code.c_str());
    }
    // The count is taken from the children actually present, not from the old count plus the ones
    // added.
    std::size_t n = 0;
    for (pugi::xml_node f = Child(fmts, "numFmt"); f; f = NextSibling(f, "numFmt")) ++n;
    (fmts.attribute("count") ? fmts.attribute("count") : fmts.append_attribute("count"))
        .set_value(std::to_string(n).c_str());
  }

  pugi::xml_node xfs = Child(root, "cellXfs");
  // A missing cellXfs is inserted after the last of the elements that precede it, so the children
  // stay in their required order.
  if (!xfs) {
    pugi::xml_node after;
    for (std::string_view n : {"numFmts", "fonts", "fills", "borders", "cellStyleXfs"})
      if (pugi::xml_node c = Child(root, n)) after = c;
    xfs = after ? root.insert_child_after((pfx + "cellXfs").c_str(), after)
                : root.append_child((pfx + "cellXfs").c_str());
  }
  // The part's own formats are gathered before anything is appended. clone_of indexes this list,
  // and the copies appended below are never taken for originals.
  std::vector<pugi::xml_node> originals;
  for (pugi::xml_node x = Child(xfs, "xf"); x; x = NextSibling(x, "xf")) originals.push_back(x);
  // Every cell format beyond those of the part is new (also a format 0
  // that a part without cell formats lacked).
  for (std::uint32_t i = static_cast<std::uint32_t>(originals.size()); i < styles.XfCount(); ++i) {
    const CellXf& xf = styles.Xf(i);
    pugi::xml_node node;
    // A copy keeps the original's font, fill, border and other attributes. Without an original,
    // the new format points at the first of each.
    if (xf.clone_of >= 0 && static_cast<std::size_t>(xf.clone_of) < originals.size()) {
      node = xfs.append_copy(originals[static_cast<std::size_t>(xf.clone_of)]);
    } else {
      node = xfs.append_child((pfx + "xf").c_str());
      for (const char* a : {"fontId", "fillId", "borderId", "xfId"}) node.append_attribute(a).set_value("0");
    }
    (node.attribute("numFmtId") ? node.attribute("numFmtId") : node.prepend_attribute("numFmtId"))
        .set_value(std::to_string(xf.num_fmt).c_str());
    (node.attribute("applyNumberFormat") ? node.attribute("applyNumberFormat")
                                         : node.append_attribute("applyNumberFormat"))
        .set_value("1");
    (node.attribute("applyProtection") ? node.attribute("applyProtection") : node.append_attribute("applyProtection"))
        .set_value("1");
    // Any copied protection is replaced. The new one goes before extLst, when there is one, to
    // keep the order of the children.
    if (pugi::xml_node p = Child(node, "protection")) node.remove_child(p);
    pugi::xml_node ext = Child(node, "extLst");
    pugi::xml_node p = ext ? node.insert_child_before((pfx + "protection").c_str(), ext)
                           : node.append_child((pfx + "protection").c_str());
    p.append_attribute("locked").set_value(xf.locked ? "1" : "0");
    p.append_attribute("hidden").set_value(xf.hidden ? "1" : "0");
  }
  // Recounted from the children, like the numFmts count.
  std::size_t n = 0;
  for (pugi::xml_node x = Child(xfs, "xf"); x; x = NextSibling(x, "xf")) ++n;
  (xfs.attribute("count") ? xfs.attribute("count") : xfs.append_attribute("count"))
      .set_value(std::to_string(n).c_str());
  return Serialize(doc);
}

}  // namespace

// --- opening ------------------------------------------------------------------------

std::unique_ptr<Workbook> Workbook::Open(const std::filesystem::path& file, const Limits& limits) {
  // Reads the file within the limits, then opens the bytes with the path as the label used in
  // messages.
  std::string bytes = ReadFileWithin(file, limits);
  return FromBytes(std::move(bytes), file.string(), limits);
}

std::unique_ptr<Workbook> Workbook::FromBytes(std::string bytes, const std::string& label, const Limits& limits) {
  // Formats that are not an xlsx package are refused before the package is built.
  RefuseOtherFormats(bytes, label);
  std::unique_ptr<Workbook> wb(new Workbook());
  wb->limits_ = limits;
  wb->book_.label = label;
  wb->package_ = std::make_unique<Package>(std::move(bytes), label, limits);
  wb->Load();
  return wb;
}

std::unique_ptr<Workbook> Workbook::Create() {
  std::unique_ptr<Workbook> wb(new Workbook());
  wb->book_.label = "(new workbook)";
  return wb;
}

Workbook::~Workbook() = default;

// The order of the steps matters. The root relationships find the workbook part. The workbook's
// relationships then supply the shared strings and styles, which fill book_ before any sheet is
// loaded. Each sheet is created with &book_.
void Workbook::Load() {
  Package& pkg = *package_;
  const std::string& label = book_.label;
  if (!pkg.Has("_rels/.rels")) {
    throw Error(ErrorKind::NotWorkbook, label + ": not an xlsx workbook (the package has no relationships part)");
  }
  std::string wb_part;
  // The first officeDocument relationship wins. Its target is already resolved from the package
  // root.
  for (const Relationship& r : ReadRels(pkg, "_rels/.rels", "")) {
    if (EndsWith(r.type, "/officeDocument")) {
      wb_part = r.target;
      break;
    }
  }
  if (wb_part.empty() || !pkg.Has(wb_part)) {
    throw Error(ErrorKind::NotWorkbook, label + ": not an xlsx workbook (the package has no workbook part)");
  }
  if (EndsWith(wb_part, ".bin")) {
    throw Error(ErrorKind::Unsupported, label +
                                            ": the workbook is a binary workbook (.xlsb), which cannot be read; "
                                            "save it as .xlsx in the spreadsheet program and open it again");
  }
  std::string wb_xml = pkg.Read(wb_part);
  pugi::xml_document doc;
  ParseXml(doc, wb_xml, label, wb_part);
  const pugi::xml_node root = doc.document_element();
  if (LocalName(root.name()) != "workbook") {
    throw Error(ErrorKind::NotWorkbook, label + ": not a spreadsheet workbook (the main part is a " +
                                            std::string(LocalName(root.name())) + ")");
  }
  if (std::string_view(root.attribute("xmlns").value()) == kBetaNs) {
    throw Error(ErrorKind::Unsupported, label +
                                            ": the workbook is in the pre-release form of the xlsx format (2006 "
                                            "beta), which cannot be read; save it as .xlsx in the spreadsheet "
                                            "program and open it again");
  }
  // Without workbookPr or its date1904 attribute, the 1900 date system is used.
  book_.date1904 = BoolAttr(Child(root, "workbookPr"), "date1904", false);

  Parts& parts = parts_;
  // parts_ starts empty, so a workbook without a styles or calcChain relationship keeps those
  // names empty. PatchedPackage tests for that.
  parts = Parts{};
  parts.workbook = wb_part;
  parts.workbook_rels = RelsPartOf(wb_part);
  std::map<std::string, Relationship> rels;
  // Relationships are keyed by Id. With duplicate Ids, emplace keeps the first. Without a styles
  // relationship, the default Styles of the constructor stays in place.
  for (Relationship& r : ReadRels(pkg, parts.workbook_rels, FolderOf(wb_part))) {
    if (EndsWith(r.type, "/sharedStrings")) {
      if (auto sst = pkg.ReadIfPresent(r.target)) {
        pugi::xml_document sdoc;
        ParseXml(sdoc, *sst, label, r.target);
        for (pugi::xml_node si = Child(sdoc.document_element(), "si"); si; si = NextSibling(si, "si")) {
          book_.strings.push_back(ItemText(si));
        }
      }
    } else if (EndsWith(r.type, "/styles")) {
      if (auto styles = pkg.ReadIfPresent(r.target)) {
        book_.styles = Styles::Parse(std::move(*styles), label, r.target);
        parts.styles = r.target;
      }
    } else if (EndsWith(r.type, "/calcChain")) {
      parts.calc_chain = r.target;
    }
    rels.emplace(r.id, std::move(r));
  }
  // Marks how many strings came from the shared strings part. Loading a sheet can append more past
  // this count, as the truncation in the retry below shows.
  book_.shared_count = book_.strings.size();

  for (pugi::xml_node s = Child(Child(root, "sheets"), "sheet"); s; s = NextSibling(s, "sheet")) {
    const std::string name = s.attribute("name").value();
    const auto rel = rels.find(Attr(s, "id").value());
    // Reached both when the sheet names no known relationship and when the relationship's target
    // is not in the package.
    if (rel == rels.end() || !pkg.Has(rel->second.target)) {
      // A sheet without a part of its own (a macro module listed with no
      // relationship) holds no cells: it is kept, empty, as other readers
      // keep it. A worksheet or chart sheet whose part is missing is damage.
      const bool sheet_rel =
          rel != rels.end() && (EndsWith(rel->second.type, "/worksheet") || EndsWith(rel->second.type, "/chartsheet"));
      if (sheet_rel) {
        throw Error(ErrorKind::Corrupt, label + ": the part of sheet \"" + name + "\" is missing");
      }
      // A sheet with no part is kept as an empty sheet, so the sheet indices still match the
      // workbook's list.
      sheets_.push_back(std::make_unique<Sheet>(&book_, name, SheetKind::Other, std::string()));
      continue;
    }
    const std::string& type = rel->second.type;
    const SheetKind kind = EndsWith(type, "/worksheet")    ? SheetKind::Worksheet
                           : EndsWith(type, "/chartsheet") ? SheetKind::Chartsheet
                                                           : SheetKind::Other;
    auto sheet = std::make_unique<Sheet>(&book_, name, kind, rel->second.target);
    if (kind == SheetKind::Worksheet) {
      // Only worksheets are parsed. When a piece-by-piece load asks for a retry, the strings it
      // appended are dropped and the partly filled sheet is replaced. The part is then read again
      // whole (piece size 0).
      const std::size_t strings = book_.strings.size();
      try {
        SheetIo::Load(*sheet, pkg.Read(rel->second.target));
      } catch (const SheetIo::RetryWhole&) {
        book_.strings.resize(strings);
        sheet = std::make_unique<Sheet>(&book_, name, kind, rel->second.target);
        SheetIo::Load(*sheet, pkg.Read(rel->second.target), 0);
      }
    }
    sheets_.push_back(std::move(sheet));
  }
  if (sheets_.empty()) throw Error(ErrorKind::Corrupt, label + ": the workbook has no sheets");
  const pugi::xml_node view = Child(Child(root, "bookViews"), "workbookView");
  // A missing, negative or out-of-range activeTab makes the first sheet active.
  const int tab = view.attribute("activeTab").as_int(0);
  active_ = tab >= 0 && tab < SheetCount() ? tab : 0;
}

// --- sheets ---------------------------------------------------------------------------

Sheet& Workbook::AddSheet(std::string_view name) {
  // A workbook read from a package is only patched, never given new parts, so it cannot gain
  // sheets.
  if (package_) {
    throw Error(ErrorKind::Unsupported, book_.label + ": sheets can only be added to a workbook made in memory");
  }
  if (!ValidSheetName(name)) {
    throw Error(ErrorKind::InvalidName, book_.label + ": \"" + std::string(name) + "\" cannot name a sheet");
  }
  // Names are compared exactly, byte for byte.
  if (IndexOf(name) >= 0) {
    throw Error(ErrorKind::InvalidName,
                book_.label + ": the workbook already has a sheet \"" + std::string(name) + "\"");
  }
  // The part is numbered by position, which matches the names FreshPackage writes, because sheets
  // are only appended.
  const std::string part = "xl/worksheets/sheet" + std::to_string(sheets_.size() + 1) + ".xml";
  sheets_.push_back(std::make_unique<Sheet>(&book_, std::string(name), SheetKind::Worksheet, part));
  return *sheets_.back();
}

Sheet& Workbook::At(int index) {
  if (index < 0 || index >= SheetCount()) {
    throw Error(ErrorKind::NoSuchSheet, book_.label + ": there is no sheet " + std::to_string(index + 1) +
                                            " (the workbook has " + std::to_string(SheetCount()) + ")");
  }
  return *sheets_[static_cast<std::size_t>(index)];
}

// The non-const At only checks the index and returns a sheet, so casting away const changes
// nothing.
const Sheet& Workbook::At(int index) const { return const_cast<Workbook*>(this)->At(index); }

int Workbook::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i]->Name() == name) return static_cast<int>(i);
  return -1;
}

void Workbook::SetActiveSheet(int index) {
  // At throws NoSuchSheet for a bad index before active_ changes.
  At(index);  // checks the index
  active_ = index;
}

bool Workbook::Changed() const {
  if (book_.styles.Changed()) return true;
  for (const auto& s : sheets_)
    if (s->Changed()) return true;
  return false;
}

// Clears what Sheet::Changed and Styles::Changed look at, so that Changed() returns false right
// after a save.
void Workbook::MarkUnchanged() {
  book_.styles.MarkSaved();
  for (auto& s : sheets_) {
    s->touched_.clear();
    s->protection_changed_ = false;
  }
}

// --- saving ---------------------------------------------------------------------------

std::string Workbook::FreshPackage() const {
  // Sheet i becomes part sheet{i+1} with sheetId and rId i+1, and the styles relationship takes
  // the next id. With two sheets, that is rId1, rId2 and rId3 for styles. Only the active sheet's
  // tab is marked selected.
  std::vector<std::pair<std::string, std::string>> parts;
  std::string types(kContentTypesHead);
  std::string wb(kXmlHead);
  wb += "<workbook xmlns=\"";
  wb += kMainNs;
  wb += "\" xmlns:r=\"";
  wb += kRelNs;
  wb += "\"><bookViews><workbookView activeTab=\"" + std::to_string(active_) + "\"/></bookViews><sheets>";
  std::string rels = std::string(kXmlHead) + "<Relationships xmlns=\"" + std::string(kPackageRelNs) + "\">";
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    types += "<Override PartName=\"/xl/worksheets/sheet" + n +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    wb += "<sheet name=\"" + XmlEscape(sheets_[i]->Name()) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" +
            n + ".xml\"/>";
  }
  types += "</Types>";
  wb += "</sheets></workbook>";
  rels += "<Relationship Id=\"rId" + std::to_string(sheets_.size() + 1) + "\" Type=\"" + std::string(kRelNs) +
          "/styles\" Target=\"styles.xml\"/></Relationships>";
  parts.emplace_back("[Content_Types].xml", std::move(types));
  parts.emplace_back("_rels/.rels", std::string(kRootRels));
  parts.emplace_back("xl/workbook.xml", std::move(wb));
  parts.emplace_back("xl/_rels/workbook.xml.rels", std::move(rels));
  parts.emplace_back("xl/styles.xml", FreshStyles(book_.styles));
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    parts.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                       SheetIo::Fresh(*sheets_[i], static_cast<int>(i) == active_));
  }
  return Package::Build(parts, book_.label);
}

// Only changed sheets are rewritten, each from its original part. The styles part is rewritten
// only when cell formats were added. Every other part is carried over by Rewrite.
std::string Workbook::PatchedPackage() const {
  Package& pkg = *package_;
  const Parts& parts = parts_;
  std::map<std::string, std::string> replace;
  std::set<std::string> remove;
  bool formula_removed = false;
  for (const auto& s : sheets_) {
    if (!s->Changed()) continue;
    // Any sheet whose patch overwrote a formula sets formula_removed, and the calculation chain is
    // then dropped below.
    replace[s->Part()] = SheetIo::Patch(*s, pkg.Read(s->Part()), &formula_removed);
  }
  if (book_.styles.Changed()) {
    // Added cell formats need an existing styles part to be written into.
    if (parts.styles.empty()) {
      throw Error(ErrorKind::Unsupported, book_.label + ": the workbook has no styles part to add a cell format to");
    }
    replace[parts.styles] = PatchStyles(book_.styles, pkg.Read(parts.styles), book_.label, parts.styles);
  }
  if (formula_removed && !parts.calc_chain.empty() && pkg.Has(parts.calc_chain)) {
    // The calculation chain lists formula cells; one of them now holds a
    // value, so the chain goes and the spreadsheet program rebuilds it.
    remove.insert(parts.calc_chain);
    // The chain's relationship and its content-type override are removed too, so the package
    // refers to no part that is absent.
    std::string rels_xml = pkg.Read(parts.workbook_rels);
    pugi::xml_document rels;
    ParseXml(rels, rels_xml, book_.label, parts.workbook_rels, kKeepFlags);
    for (pugi::xml_node r = Child(rels.document_element(), "Relationship"); r;) {
      // The next sibling is taken before r may be removed, because a removed node cannot continue
      // the walk.
      const pugi::xml_node next = NextSibling(r, "Relationship");
      if (EndsWith(r.attribute("Type").value(), "/calcChain")) rels.document_element().remove_child(r);
      r = next;
    }
    replace[parts.workbook_rels] = Serialize(rels);
    std::string types_xml = pkg.Read("[Content_Types].xml");
    pugi::xml_document types;
    ParseXml(types, types_xml, book_.label, "[Content_Types].xml", kKeepFlags);
    // Content-type overrides name parts from the root with a leading slash, and relationship
    // targets were resolved without one.
    const std::string name = "/" + parts.calc_chain;
    for (pugi::xml_node o = Child(types.document_element(), "Override"); o;) {
      const pugi::xml_node next = NextSibling(o, "Override");
      if (name == o.attribute("PartName").value()) types.document_element().remove_child(o);
      o = next;
    }
    replace["[Content_Types].xml"] = Serialize(types);
  }
  return pkg.Rewrite(replace, remove);
}

// A workbook made in memory is built whole. A read workbook is patched, or its bytes are returned
// unchanged when nothing changed.
std::string Workbook::ToBytes() const {
  if (!package_) {
    if (sheets_.empty()) throw Error(ErrorKind::Unsupported, book_.label + ": a workbook needs at least one sheet");
    return FreshPackage();
  }
  if (!Changed()) return package_->Bytes();  // nothing to write: the same bytes
  return PatchedPackage();
}

// The bytes are written first. They then become the workbook's package, so the next save patches
// them. For a workbook made in memory, the label becomes the path and parts_ takes the fixed names
// that FreshPackage writes, with no calculation chain. After this, AddSheet refuses new sheets.
void Workbook::Save(const std::filesystem::path& file) {
  std::string bytes = ToBytes();
  ReplaceFile(file, bytes);
  // The saved package is now the workbook's package.
  const bool fresh = !package_;
  if (fresh) book_.label = file.string();
  auto saved = std::make_unique<Package>(std::move(bytes), book_.label, limits_);
  if (fresh) {
    parts_ = Parts{"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml", ""};
  }
  package_ = std::move(saved);
  // Done last, so the changes just written no longer count as changes against the new package.
  MarkUnchanged();
}

}  // namespace workbook
