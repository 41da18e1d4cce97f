// Cell styles of a workbook (see styles.h).
#include "workbook/styles.h"

#include <charconv>

#include "workbook/error.h"
#include "workbook/xml.h"

namespace workbook {

namespace {

// Returns the fallback when the attribute is absent, negative, not decimal or too large for 32
// bits. from_chars stops at the first non-digit, so "12abc" reads as 12.
std::uint32_t UintAttr(pugi::xml_node n, std::string_view name, std::uint32_t fallback) {
  const pugi::xml_attribute a = Attr(n, name);
  if (!a) return fallback;
  std::uint32_t v = 0;
  const std::string_view s = a.value();
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() ? v : fallback;
}

// Collects pugixml output into a string so that CoreKey can compare a child element by its printed
// text.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// The comparable key of a cell format: its attributes and children other
// than the number format and the protection.
std::string CoreKey(pugi::xml_node xf) {
  // Attribute names keep their prefix and their order, so two formats listing the same attributes
  // in a different order give different keys and are not matched by FindOrAdd. For example, <xf
  // numFmtId="14" fontId="2" applyNumberFormat="1"/> gives "fontId=2;".
  std::string key;
  for (pugi::xml_attribute a = xf.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view n = LocalName(a.name());
    if (n == "numFmtId" || n == "applyNumberFormat" || n == "applyProtection") continue;
    key += a.name();
    key += '=';
    key += a.value();
    key += ';';
  }
  // Protection is left out because locked and hidden are compared as fields of their own. Every
  // other child is printed raw, without indentation, so whitespace in the part never reaches the
  // key.
  for (pugi::xml_node c = xf.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || LocalName(c.name()) == "protection") continue;
    StringWriter w;
    c.print(w, "", pugi::format_raw);
    key += w.out;
  }
  return key;
}

}  // namespace

// Format 0 keeps the CellXf defaults: number format 0, locked, not hidden, empty core.
Styles::Styles() { xfs_.push_back(CellXf{}); }

Styles Styles::Parse(std::string xml, const std::string& file, const std::string& part) {
  pugi::xml_document doc;
  ParseXml(doc, xml, file, part);
  Styles s;
  // Drops the default format so that indices follow the order of the part's cellXfs, which is how
  // cells refer to them.
  s.xfs_.clear();
  const pugi::xml_node root = doc.document_element();
  // An entry without numFmtId is skipped. An unreadable id falls back to 0, and a repeated id
  // keeps the last code read.
  for (pugi::xml_node f = Child(Child(root, "numFmts"), "numFmt"); f; f = NextSibling(f, "numFmt")) {
    const pugi::xml_attribute id = Attr(f, "numFmtId");
    if (!id) continue;
    s.custom_[UintAttr(f, "numFmtId", 0)] = Attr(f, "formatCode").value();
  }
  // Protection of the named cell styles, which a cell format may inherit.
  std::vector<std::pair<bool, bool>> style_protection;
  // Indexed by position in cellStyleXfs, which is what a cell format's xfId refers to. A style
  // without protection counts as locked and not hidden.
  for (pugi::xml_node x = Child(Child(root, "cellStyleXfs"), "xf"); x; x = NextSibling(x, "xf")) {
    const pugi::xml_node p = Child(x, "protection");
    style_protection.emplace_back(BoolAttr(p, "locked", true), BoolAttr(p, "hidden", false));
  }
  for (pugi::xml_node x = Child(Child(root, "cellXfs"), "xf"); x; x = NextSibling(x, "xf")) {
    CellXf xf;
    xf.num_fmt = UintAttr(x, "numFmtId", 0);
    const pugi::xml_node p = Child(x, "protection");
    // The format's own protection element wins. Otherwise the format inherits from the named style
    // its xfId points to, and an xfId past the list keeps the CellXf defaults.
    if (p) {
      xf.locked = BoolAttr(p, "locked", true);
      xf.hidden = BoolAttr(p, "hidden", false);
    } else {
      const std::uint32_t style = UintAttr(x, "xfId", 0);
      if (style < style_protection.size()) {
        xf.locked = style_protection[style].first;
        xf.hidden = style_protection[style].second;
      }
    }
    xf.core = CoreKey(x);
    s.xfs_.push_back(std::move(xf));
  }
  // A part without cell formats still gets a format 0, so Xf's fallback to xfs_[0] always has an
  // element to return.
  if (s.xfs_.empty()) s.xfs_.push_back(CellXf{});  // a cell format 0 always exists
  return s;
}

const CellXf& Styles::Xf(std::uint32_t index) const {
  // A cell naming a format the styles part lacks is shown with format 0.
  return index < xfs_.size() ? xfs_[index] : xfs_[0];
}

// Custom formats are looked up first, so a custom entry that reuses a built-in id overrides it. An
// id that is neither custom nor built in reads as General.
std::string Styles::CodeOf(std::uint32_t num_fmt) const {
  const auto it = custom_.find(num_fmt);
  if (it != custom_.end()) return it->second;
  const auto code = BuiltinFormatCode(num_fmt);
  return code ? std::string(*code) : std::string("General");
}

// The cache is mutable so that this const lookup can fill it. Each compiled format sits behind a
// unique_ptr, so the reference stays valid when later inserts rehash the map.
const NumberFormat& Styles::Format(std::uint32_t xf) const {
  const std::uint32_t id = Xf(xf).num_fmt;
  auto it = compiled_.find(id);
  if (it == compiled_.end()) it = compiled_.emplace(id, std::make_unique<NumberFormat>(CodeOf(id))).first;
  return *it->second;
}

// Resolves a code to an id. General gives 0. The listed built-in ids are used only while no custom
// entry takes the same id. Then an existing custom id with this exact code is reused. Otherwise a
// new id is made one past the largest custom id, and never below 164: with custom ids {164, 170},
// a new code gets 171.
std::uint32_t Styles::NumFmtIdFor(std::string_view code) {
  if (IsGeneralCode(code)) return 0;
  // Built-in ids that read the same in every locale.
  for (std::uint32_t id : {1u, 2u, 3u, 4u, 9u, 10u, 11u, 12u, 13u, 49u}) {
    if (custom_.count(id) == 0 && *BuiltinFormatCode(id) == code) return id;
  }
  std::uint32_t next = 164;
  for (const auto& [id, c] : custom_) {
    if (c == code) return id;
    if (id >= next) next = id + 1;
  }
  custom_[next] = std::string(code);
  custom_added_[next] = true;
  return next;
}

// A linear search over every format, so it can return xf itself when it already has this number
// format and lock state.
std::uint32_t Styles::FindOrAdd(std::uint32_t xf, std::uint32_t num_fmt, bool locked) {
  const CellXf base = Xf(xf);
  for (std::uint32_t i = 0; i < xfs_.size(); ++i) {
    const CellXf& c = xfs_[i];
    if (c.num_fmt == num_fmt && c.locked == locked && c.hidden == base.hidden && c.core == base.core) return i;
  }
  CellXf added = base;
  added.num_fmt = num_fmt;
  added.locked = locked;
  added.added = true;
  // Copying base also copies base's clone_of. A format derived from an added one therefore still
  // points at the format of the part that it copies. An out-of-range xf was read as format 0, so 0
  // is recorded.
  if (!base.added) added.clone_of = static_cast<std::int32_t>(xf < xfs_.size() ? xf : 0);
  xfs_.push_back(std::move(added));
  return static_cast<std::uint32_t>(xfs_.size() - 1);
}

std::uint32_t Styles::WithFormat(std::uint32_t xf, std::string_view code) {
  return FindOrAdd(xf, NumFmtIdFor(code), Xf(xf).locked);
}

std::uint32_t Styles::WithLocked(std::uint32_t xf, bool locked) { return FindOrAdd(xf, Xf(xf).num_fmt, locked); }

// Only ids added since the last MarkSaved are listed. Each of them is still in custom_, so at()
// finds it.
std::vector<std::pair<std::uint32_t, std::string>> Styles::AddedNumFmts() const {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (const auto& [id, added] : custom_added_)
    if (added) out.emplace_back(id, custom_.at(id));
  return out;
}

std::vector<std::uint32_t> Styles::AddedXfs() const {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < xfs_.size(); ++i)
    if (xfs_[i].added) out.push_back(i);
  return out;
}

// Indices stay as they are. The formats are now in the styles part, so none of them is added and
// none refers to an original to copy.
void Styles::MarkSaved() {
  custom_added_.clear();
  for (CellXf& x : xfs_) {
    x.added = false;
    x.clone_of = -1;
  }
}

}  // namespace workbook
