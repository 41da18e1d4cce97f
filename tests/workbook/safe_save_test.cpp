// Saving never destroys anything: the save goes through symbolic links to the
// real file, keeps permissions and hard links, refuses what it must not
// write, copes with long names; parts read as UTF-16 are written as they now declare; cells of an array
// formula and numbers that are not finite are never written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "support/support.h"
#include "support/xlsx_fixture.h"
#include "workbook/file_write.h"
#include "workbook/package.h"
#include "workbook/workbook.h"
#include "workbook_parts.h"

namespace {

namespace fs = std::filesystem;
using tally::test::ReadFile;
using tally::test::TempDir;
using workbook::CellAt;
using workbook::ErrorKind;
using workbook::Workbook;

void WriteBook(const fs::path& file, double b1) {
  tally::test::XlsxFixture f;
  f.Sheet("全店").Number("B1", b1).Text("A3", "QTRV");
  f.Write(file);
}

double B1(const fs::path& file) { return Workbook::Open(file)->At(0).Value(CellAt("B1")).number; }

mode_t Mode(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
  return st.st_mode & 07777;
}

// Nothing but the given names is left in the folder (no temporary file).
void ExpectOnly(const fs::path& folder, std::set<std::string> names) {
  std::set<std::string> seen;
  for (const auto& e : fs::directory_iterator(folder)) seen.insert(e.path().filename().string());
  EXPECT_EQ(seen, names);
}

TEST(SafeSave, WritesTheRealFileKeepingItsModeAndLinks) {
  struct Case {
    const char* name;
    // Lays out the workbook under dir; returns the path the save is given
    // and the real file behind it.
    std::function<std::pair<fs::path, fs::path>(const fs::path&)> layout;
  };
  const Case cases[] = {
      {"plain file",
       [](const fs::path& dir) {
         WriteBook(dir / "book.xlsx", 1);
         return std::make_pair(dir / "book.xlsx", dir / "book.xlsx");
       }},
      {"symbolic link",
       [](const fs::path& dir) {
         fs::create_directory(dir / "real");
         WriteBook(dir / "real" / "book.xlsx", 1);
         fs::create_symlink("real/book.xlsx", dir / "link.xlsx");
         return std::make_pair(dir / "link.xlsx", dir / "real" / "book.xlsx");
       }},
      {"hard link",
       [](const fs::path& dir) {
         WriteBook(dir / "book.xlsx", 1);
         fs::create_hard_link(dir / "book.xlsx", dir / "other.xlsx");
         return std::make_pair(dir / "other.xlsx", dir / "book.xlsx");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto [given, real] = c.layout(dir.path());
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    const auto before = workbook::StampOf(real);
    const bool was_link = fs::is_symlink(fs::symlink_status(given));
    const auto links = fs::hard_link_count(real);

    auto wb = Workbook::Open(given);
    wb->At(0).SetNumber(CellAt("B1"), 42);
    wb->Save(given);

    EXPECT_EQ(B1(real), 42);
    EXPECT_EQ(B1(given), 42);
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(given)), was_link);
    EXPECT_EQ(fs::hard_link_count(real), links);
    if (links > 1) {
      EXPECT_EQ(workbook::StampOf(real)->ino, before->ino);  // the same file, written in place
    }
    EXPECT_EQ(Mode(real), 0640u);
  }
}

TEST(SafeSave, RefusesWhatItMustNotWrite) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> layout;  // the target, made under dir
    const char* why;
  };
  const Case cases[] = {
      // Read-only: refused even for a user the system lets write it (root).
      {"read-only file",
       [](const fs::path& dir) {
         WriteBook(dir / "book.xlsx", 1);
         chmod((dir / "book.xlsx").c_str(), 0444);
         return dir / "book.xlsx";
       },
       "read-only"},
      {"named pipe",
       [](const fs::path& dir) {
         mkfifo((dir / "pipe.xlsx").c_str(), 0644);
         return dir / "pipe.xlsx";
       },
       "not a regular file"},
      {"link to nowhere",
       [](const fs::path& dir) {
         fs::create_symlink("missing.xlsx", dir / "link.xlsx");
         return dir / "link.xlsx";
       },
       "leads to no file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = c.layout(dir.path());
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    const auto before = workbook::StampOf(target);
    const std::string bytes = fs::is_regular_file(target) ? ReadFile(target) : "";

    auto wb = Workbook::Create();
    wb->AddSheet("全店").SetNumber(CellAt("B1"), 7);
    try {
      wb->Save(target);
      ADD_FAILURE() << "saved";
    } catch (const workbook::Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Io);
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
    EXPECT_EQ(workbook::StampOf(target), before);
    if (!bytes.empty()) {
      EXPECT_EQ(ReadFile(target), bytes);
    }
    ExpectOnly(dir.path(), names);
  }
}

TEST(SafeSave, ALongJapaneseNameSaves) {
  TempDir dir;
  std::string name;
  for (int i = 0; i < 80; ++i) name += "決";  // 240 bytes: no room for a longer temporary name
  const fs::path file = dir / (name + ".xlsx");
  WriteBook(file, 1);
  auto wb = Workbook::Open(file);
  wb->At(0).SetNumber(CellAt("B1"), 5);
  wb->Save(file);
  EXPECT_EQ(B1(file), 5);
  ExpectOnly(dir.path(), {name + ".xlsx"});
}

TEST(SafeSave, NonRegularFilesAreRefusedBeforeOpening) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe.xlsx").c_str(), 0644), 0);  // opening it for reading would wait for ever
  fs::create_directory(dir / "folder.xlsx");
  for (const char* name : {"pipe.xlsx", "folder.xlsx"}) {
    try {
      Workbook::Open(dir / name);
      ADD_FAILURE() << name << " opened";
    } catch (const workbook::Error& e) {
      EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }
  }
}

// UTF-16LE with a byte order mark, as a spreadsheet program may write a part.
std::string Utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST(SafeSave, PartsReadAsUtf16AreWrittenAsUtf8AndSaySo) {
  test_parts::Parts p;
  std::string sheet = test_parts::Sheet("<row r=\"1\"><c r=\"B1\"><v>1</v></c></row>");
  sheet.replace(sheet.find("UTF-8"), 5, "UTF-16");
  p.sheets = {Utf16(sheet)};
  auto wb = Workbook::FromBytes(p.Build(), "utf16.xlsx");
  EXPECT_EQ(wb->At(0).Value(CellAt("B1")).number, 1);
  wb->At(0).SetNumber(CellAt("C1"), 3);
  const std::string saved = wb->ToBytes();
  workbook::Package pkg(saved, "saved", {});
  const std::string part = pkg.Read("xl/worksheets/sheet1.xml");
  EXPECT_EQ(part.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << part.substr(0, 60);
  auto back = Workbook::FromBytes(saved, "saved.xlsx");
  EXPECT_EQ(back->At(0).Value(CellAt("B1")).number, 1);
  EXPECT_EQ(back->At(0).Value(CellAt("C1")).number, 3);
}

TEST(SafeSave, ArrayFormulaCellsAndNumbersNoWorkbookHoldsAreNotWritten) {
  test_parts::Parts p;
  p.sheets = {test_parts::Sheet(
      "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:B2\">C1:D2*2</f><v>2</v></c><c r=\"B1\"><v>4</v></c>"
      "<c r=\"C1\"><v>1</v></c><c r=\"D1\"><f t=\"array\" ref=\"D1\">C1*3</f><v>3</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>6</v></c><c r=\"B2\"><v>8</v></c></row>")};
  auto wb = Workbook::FromBytes(p.Build(), "array.xlsx");
  workbook::Sheet& s = wb->At(0);
  for (const char* cell : {"A1", "B1", "A2", "B2"}) {
    SCOPED_TRACE(cell);
    const double before = s.Value(CellAt(cell)).number;
    EXPECT_THROW(s.SetNumber(CellAt(cell), 9), workbook::Error);
    EXPECT_THROW(s.Clear(CellAt(cell)), workbook::Error);
    EXPECT_EQ(s.Value(CellAt(cell)).number, before);
  }
  s.SetNumber(CellAt("D1"), 9);  // a one-cell array formula is an ordinary cell
  s.SetNumber(CellAt("C2"), 9);

  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {inf, -inf, std::nan("")}) {
    EXPECT_THROW(s.SetNumber(CellAt("C1"), bad), workbook::Error);
    EXPECT_EQ(s.Value(CellAt("C1")).number, 1);
  }
  auto back = Workbook::FromBytes(wb->ToBytes(), "saved.xlsx");
  EXPECT_EQ(back->At(0).Value(CellAt("C1")).number, 1);
  EXPECT_EQ(back->At(0).Value(CellAt("D1")).number, 9);
  EXPECT_TRUE(back->At(0).HasFormula(CellAt("A1")));
}

}  // namespace
