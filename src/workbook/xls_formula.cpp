// Formula text of .xls cells from BIFF8 tokens (see xls_formula.h).
#include "workbook/xls_formula.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "text/utf8.h"
#include "workbook/cell_ref.h"

namespace workbook::xls {

namespace {

// One entry of the function table: its BIFF number, its name, and its argument count.
struct Function {
  std::uint16_t index;
  const char* name;
  int args;  // fixed argument count, or -1 for a variable count
};

// The built-in functions by their BIFF number.
constexpr Function kFunctions[] = {
    {0, "COUNT", -1},        {1, "IF", -1},           {2, "ISNA", 1},         {3, "ISERROR", 1},
    {4, "SUM", -1},          {5, "AVERAGE", -1},      {6, "MIN", -1},         {7, "MAX", -1},
    {8, "ROW", -1},          {9, "COLUMN", -1},       {10, "NA", 0},          {11, "NPV", -1},
    {12, "STDEV", -1},       {13, "DOLLAR", -1},      {14, "FIXED", -1},      {15, "SIN", 1},
    {16, "COS", 1},          {17, "TAN", 1},          {18, "ATAN", 1},        {19, "PI", 0},
    {20, "SQRT", 1},         {21, "EXP", 1},          {22, "LN", 1},          {23, "LOG10", 1},
    {24, "ABS", 1},          {25, "INT", 1},          {26, "SIGN", 1},        {27, "ROUND", 2},
    {28, "LOOKUP", -1},      {29, "INDEX", -1},       {30, "REPT", 2},        {31, "MID", 3},
    {32, "LEN", 1},          {33, "VALUE", 1},        {34, "TRUE", 0},        {35, "FALSE", 0},
    {36, "AND", -1},         {37, "OR", -1},          {38, "NOT", 1},         {39, "MOD", 2},
    {46, "VAR", -1},         {48, "TEXT", 2},         {56, "PV", -1},         {57, "FV", -1},
    {58, "NPER", -1},        {59, "PMT", -1},         {60, "RATE", -1},       {62, "IRR", -1},
    {63, "RAND", 0},         {64, "MATCH", -1},       {65, "DATE", 3},        {66, "TIME", 3},
    {67, "DAY", 1},          {68, "MONTH", 1},        {69, "YEAR", 1},        {70, "WEEKDAY", -1},
    {71, "HOUR", 1},         {72, "MINUTE", 1},       {73, "SECOND", 1},      {74, "NOW", 0},
    {75, "AREAS", 1},        {76, "ROWS", 1},         {77, "COLUMNS", 1},     {78, "OFFSET", -1},
    {82, "SEARCH", -1},      {83, "TRANSPOSE", 1},    {86, "TYPE", 1},        {97, "ATAN2", 2},
    {98, "ASIN", 1},         {99, "ACOS", 1},         {100, "CHOOSE", -1},    {101, "HLOOKUP", -1},
    {102, "VLOOKUP", -1},    {105, "ISREF", 1},       {109, "LOG", -1},       {111, "CHAR", 1},
    {112, "LOWER", 1},       {113, "UPPER", 1},       {114, "PROPER", 1},     {115, "LEFT", -1},
    {116, "RIGHT", -1},      {117, "EXACT", 2},       {118, "TRIM", 1},       {119, "REPLACE", 4},
    {120, "SUBSTITUTE", -1}, {121, "CODE", 1},        {124, "FIND", -1},      {125, "CELL", -1},
    {126, "ISERR", 1},       {127, "ISTEXT", 1},      {128, "ISNUMBER", 1},   {129, "ISBLANK", 1},
    {130, "T", 1},           {131, "N", 1},           {140, "DATEVALUE", 1},  {141, "TIMEVALUE", 1},
    {148, "INDIRECT", -1},   {162, "CLEAN", 1},       {169, "COUNTA", -1},    {183, "PRODUCT", -1},
    {184, "FACT", 1},        {190, "ISNONTEXT", 1},   {193, "STDEVP", -1},    {194, "VARP", -1},
    {197, "TRUNC", -1},      {198, "ISLOGICAL", 1},   {212, "ROUNDUP", 2},    {213, "ROUNDDOWN", 2},
    {216, "RANK", -1},       {219, "ADDRESS", -1},    {220, "DAYS360", -1},   {221, "TODAY", 0},
    {227, "MEDIAN", -1},     {228, "SUMPRODUCT", -1}, {261, "ERROR.TYPE", 1}, {276, "COMBIN", 2},
    {279, "EVEN", 1},        {285, "FLOOR", 2},       {288, "CEILING", 2},    {298, "ODD", 1},
    {321, "SUMSQ", -1},      {325, "LARGE", 2},       {326, "SMALL", 2},      {336, "CONCATENATE", -1},
    {337, "POWER", 2},       {342, "RADIANS", 1},     {343, "DEGREES", 1},    {344, "SUBTOTAL", -1},
    {345, "SUMIF", -1},      {346, "COUNTIF", 2},     {347, "COUNTBLANK", 1}, {354, "ROMAN", -1},
};

// A linear search over kFunctions; a number missing from the table gives nullptr, which the
// callers turn into Unsupported.
const Function* FindFunction(std::uint16_t index) {
  for (const Function& f : kFunctions)
    if (f.index == index) return &f;
  return nullptr;
}

// Indexed by token - 0x03, so token 0x03 gives "+" and token 0x11 gives ":". The space, the comma
// and the colon join two references.
constexpr const char* kBinary[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};

//! Formula tokens that cannot be rebuilt.
struct Unsupported {};

// Rebuilds text from tokens in reverse Polish order by keeping a stack of operand texts: each
// operand pushes its text, and each operator or function pops its operands and pushes the joined
// result.
class Decoder {
 public:
  Decoder(std::string_view rgce, std::uint32_t row, std::uint32_t col, const FormulaContext& ctx)
      : t_(rgce), row_(row), col_(col), ctx_(ctx) {}

  // Any token that cannot be rebuilt throws Unsupported, which FormulaText turns into nullopt.
  std::string Run() {
    while (p_ < t_.size()) {
      Token();
      // A cell formula holds at most 8192 characters.
      if (!stack_.empty() && stack_.back().size() > 8192) throw Unsupported{};
    }
    // Tokens that add up to a formula leave exactly one text on the stack; leftovers or an empty
    // stack mean they do not.
    if (stack_.size() != 1) throw Unsupported{};
    return std::move(stack_.back());
  }

 private:
  // Every read checks the end of the tokens, so a token cut short throws rather than reading past
  // rgce.
  std::uint8_t U8() {
    if (p_ >= t_.size()) throw Unsupported{};
    return static_cast<std::uint8_t>(t_[p_++]);
  }
  std::uint16_t U16() {
    // The low byte is read into its own variable first, because the two operands of | have no
    // fixed order of evaluation.
    const std::uint16_t lo = U8();
    return static_cast<std::uint16_t>(lo | U8() << 8);
  }
  void Skip(std::size_t n) {
    // Written as a subtraction so that a large n cannot overflow p_ + n.
    if (t_.size() - p_ < n) throw Unsupported{};
    p_ += n;
  }
  std::string Pop() {
    if (stack_.empty()) throw Unsupported{};
    std::string s = std::move(stack_.back());
    stack_.pop_back();
    return s;
  }
  //! The last n operands, in order, joined with commas.
  std::string Args(std::size_t n) {
    if (stack_.size() < n) throw Unsupported{};
    std::string out;
    for (std::size_t i = stack_.size() - n; i < stack_.size(); ++i) {
      if (i != stack_.size() - n) out += ',';
      out += stack_[i];
    }
    stack_.resize(stack_.size() - n);
    return out;
  }

  static std::string Cell(std::uint32_t row, std::uint32_t col, bool row_rel, bool col_rel) {
    // Rows and columns outside the sheet grid are refused. Column 2 and row 4 give "C5", or "$C$5"
    // when both parts are absolute.
    if (row >= kMaxRows || col >= kMaxCols) throw Unsupported{};
    return (col_rel ? "" : "$") + ColumnLetters(col + 1) + (row_rel ? "" : "$") + std::to_string(row + 1);
  }
  //! A reference of a cell formula: row and column as stored.
  static std::string Ref(std::uint16_t row, std::uint16_t col_field) {
    // Bit 0x8000 of the column field marks the row as relative and bit 0x4000 marks the column;
    // the low 14 bits are the column.
    return Cell(row, col_field & 0x3FFF, (col_field & 0x8000) != 0, (col_field & 0x4000) != 0);
  }
  //! A reference of a shared formula: relative parts are offsets from the cell.
  std::string RefN(std::uint16_t row, std::uint16_t col_field) const {
    const bool row_rel = (col_field & 0x8000) != 0, col_rel = (col_field & 0x4000) != 0;
    // A relative row is a 16-bit offset: for the cell in row 10, a field of 0xFFFF gives (10 +
    // 0xFFFF) & 0xFFFF = 9.
    const std::uint32_t r = row_rel ? (row_ + row) & 0xFFFF : row;
    // A relative column is a signed byte: for the cell in column 3, a low byte of 0xFE (-2) gives
    // column 1. Columns wrap within 256.
    const std::uint32_t c = col_rel
                                ? (col_ + static_cast<std::uint32_t>(static_cast<std::int8_t>(col_field & 0xFF))) & 0xFF
                                : col_field & 0xFF;
    return Cell(r, c, row_rel, col_rel);
  }
  std::string Sheets(std::uint16_t ixti) const {
    // Only EXTERNSHEET entries that name sheets of this workbook can be written; references to
    // other workbooks throw.
    if (ixti >= ctx_.extern_sheets.size()) throw Unsupported{};
    const ExternSheet& x = ctx_.extern_sheets[ixti];
    if (!x.internal || x.first >= ctx_.sheet_names.size() || x.last >= ctx_.sheet_names.size()) throw Unsupported{};
    std::string names = ctx_.sheet_names[x.first];
    if (x.last != x.first) names += ":" + ctx_.sheet_names[x.last];
    // The name is always quoted, with each apostrophe doubled: sheets A through B's give
    // "'A:B''s'!".
    std::string quoted = "'";
    for (const char c : names) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'!";
  }

  void Token() {
    const std::uint8_t t = U8();
    if (t >= 0x03 && t <= 0x11) {
      // The right operand is popped first, because it is the one on top of the stack.
      std::string b = Pop();
      std::string a = Pop();
      stack_.push_back(a + kBinary[t - 0x03] + b);
      return;
    }
    switch (t) {
      case 0x12:
        stack_.push_back("+" + Pop());
        return;
      case 0x13:
        stack_.push_back("-" + Pop());
        return;
      case 0x14:
        stack_.push_back(Pop() + "%");
        return;
      case 0x15:
        stack_.push_back("(" + Pop() + ")");
        return;
      case 0x16:
        stack_.emplace_back();
        return;  // a missing argument
      case 0x17: {
        // The length counts characters, each one byte or two bytes depending on the flag's low
        // bit.
        const std::uint8_t n = U8();
        const bool high = (U8() & 1) != 0;
        std::string s = "\"";
        std::u16string units;
        for (std::uint8_t i = 0; i < n; ++i) units += high ? static_cast<char16_t>(U16()) : static_cast<char16_t>(U8());
        for (std::size_t i = 0; i < units.size(); ++i) {
          std::uint32_t cp = units[i];
          if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
              units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
          } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
          }
          // A double quote inside the text is doubled, so that the text stays one string literal.
          if (cp == '"') s += '"';
          text::AppendUtf8(s, cp);
        }
        stack_.push_back(s + "\"");
        return;
      }
      case 0x19: {  // attributes: only "sum of one argument" changes the text
        const std::uint8_t grbit = U8();
        if ((grbit & 0x04) != 0) {
          // With the 0x04 flag, a table of cases + 1 two-byte offsets follows; every other
          // attribute carries two bytes.
          const std::uint16_t cases = U16();
          // A count of up to 0xFFFF cannot overflow, since the arithmetic is done in unsigned int.
          Skip(2u * (cases + 1u));
        } else {
          Skip(2);
        }
        if ((grbit & 0x10) != 0) stack_.push_back("SUM(" + Pop() + ")");
        return;
      }
      case 0x1C: {
        const auto e = ErrorText(U8());
        if (!e) throw Unsupported{};
        stack_.emplace_back(*e);
        return;
      }
      case 0x1D:
        stack_.push_back(U8() != 0 ? "TRUE" : "FALSE");
        return;
      case 0x1E:
        stack_.push_back(std::to_string(U16()));
        return;
      case 0x1F: {
        Skip(8);
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
          bits = bits << 8 | static_cast<unsigned char>(t_[p_ - 8 + static_cast<std::size_t>(i)]);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) throw Unsupported{};
        char buf[32];
        // to_chars gives the shortest text that reads back as the same double; 1e21 becomes
        // "1e+21", which the loop below turns into "1E+21".
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        std::string text(buf, r.ptr);
        for (char& c : text) c = c == 'e' ? 'E' : c;
        stack_.push_back(std::move(text));
        return;
      }
      default:
        break;
    }
    if (t < 0x20 || t >= 0x80) throw Unsupported{};
    // Maps the value and array classes (0x40 to 0x7F) onto the codes of the reference class, so
    // 0x44 and 0x64 are both handled as 0x24.
    switch ((t & 0x1F) | 0x20) {  // operand tokens, whatever their class
      case 0x21: {
        const Function* f = FindFunction(U16());
        // Functions of variable count carry their count only in the variable-count token, so a
        // table entry of -1 cannot be rebuilt here.
        if (f == nullptr || f->args < 0) throw Unsupported{};
        stack_.push_back(std::string(f->name) + "(" + Args(static_cast<std::size_t>(f->args)) + ")");
        return;
      }
      case 0x22: {
        // Only the low seven bits of this byte are the argument count.
        const std::uint8_t n = U8() & 0x7F;
        const std::uint16_t tab = U16();
        // Numbers with bit 0x8000 set are refused, as is any number not in kFunctions.
        const Function* f = (tab & 0x8000) != 0 ? nullptr : FindFunction(tab);
        if (f == nullptr) throw Unsupported{};
        stack_.push_back(std::string(f->name) + "(" + Args(n) + ")");
        return;
      }
      case 0x24: {
        const std::uint16_t row = U16();
        // The row is read into its own variable so that it is read before the column; the order of
        // evaluation of function arguments is unspecified.
        stack_.push_back(Ref(row, U16()));
        return;
      }
      case 0x25: {
        const std::uint16_t r1 = U16(), r2 = U16(), c1 = U16(), c2 = U16();
        stack_.push_back(Ref(r1, c1) + ":" + Ref(r2, c2));
        return;
      }
      case 0x26:
      case 0x27:
      case 0x28:
        // These tokens add nothing to the stack; the tokens after them push the operand.
        Skip(6);
        return;  // the subexpression that follows gives the value
      case 0x29:
        Skip(2);
        return;
      case 0x2A:
        Skip(4);
        // The bytes of the broken reference are skipped, and the cell shows #REF! in its place, as
        // for the area form below and the 3-D forms further down.
        stack_.emplace_back("#REF!");
        return;
      case 0x2B:
        Skip(8);
        stack_.emplace_back("#REF!");
        return;
      case 0x2C: {
        const std::uint16_t row = U16();
        // The shared formula forms, which are offsets from the cell at (row_, col_).
        stack_.push_back(RefN(row, U16()));
        return;
      }
      case 0x2D: {
        const std::uint16_t r1 = U16(), r2 = U16(), c1 = U16(), c2 = U16();
        stack_.push_back(RefN(r1, c1) + ":" + RefN(r2, c2));
        return;
      }
      case 0x3A: {
        const std::uint16_t ixti = U16(), row = U16();
        // The sheet prefix comes before the reference, for example "'Data'!$B$2".
        stack_.push_back(Sheets(ixti) + Ref(row, U16()));
        return;
      }
      case 0x3B: {
        const std::uint16_t ixti = U16(), r1 = U16(), r2 = U16(), c1 = U16(), c2 = U16();
        stack_.push_back(Sheets(ixti) + Ref(r1, c1) + ":" + Ref(r2, c2));
        return;
      }
      case 0x3C:
        Skip(6);
        stack_.emplace_back("#REF!");
        return;
      case 0x3D:
        Skip(10);
        stack_.emplace_back("#REF!");
        return;
      default:
        throw Unsupported{};  // arrays, names, external names, tables
    }
  }

  std::string_view t_;
  std::size_t p_ = 0;
  std::uint32_t row_, col_;
  const FormulaContext& ctx_;
  std::vector<std::string> stack_;
};

}  // namespace

std::optional<std::string> FormulaText(std::string_view rgce, std::uint32_t row, std::uint32_t col,
                                       const FormulaContext& context) {
  // An empty token list has no formula to rebuild.
  if (rgce.empty()) return std::nullopt;
  try {
    return Decoder(rgce, row, col, context).Run();
  } catch (const Unsupported&) {
    return std::nullopt;
  }
}

// Codes not in this list give nullopt, and the 0x1C token then throws Unsupported.
std::optional<std::string_view> ErrorText(std::uint8_t code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    default:
      return std::nullopt;
  }
}

}  // namespace workbook::xls
