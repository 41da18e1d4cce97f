// The findings report in a real browser (headless Chromium): it opens,
// prints to A4 with a page per workbook, and renders to a screenshot; and the
// report of the sample institution's planted-fault run, the one shown in the
// documentation. Skipped where Chromium or the built sample is missing.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "report_support.h"
#include "support/support.h"

namespace tally::report_test {
namespace {

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

fs::path Chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (fs::exists(p)) return p;
  }
  return {};
}

// Runs headless Chromium on the page with the given output flags, in a
// profile of its own, without any network service; returns its status.
int RunChromium(const fs::path& work, const fs::path& page, const std::string& output_flags, std::string* log) {
  const fs::path profile = work / ("profile-" + std::to_string(std::hash<std::string>{}(output_flags)));
  fs::create_directories(profile);
  const std::string command = "timeout 180 " + Quote(Chromium().string()) +
                              " --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
                              " --disable-component-update --disable-sync --user-data-dir=" +
                              Quote(profile.string()) + " " + output_flags + " " + Quote("file://" + page.string()) +
                              " 2>&1";
  return test::RunCommand(command, log);
}

// The number of pages of a PDF as its page objects count them.
int PdfPages(const std::string& pdf) {
  static const std::regex kPage(R"(/Type\s*/Page(?![s\w]))");
  return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), kPage), std::sregex_iterator()));
}

bool IsPng(const std::string& data) { return data.size() > 1000 && data.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

constexpr const char* kFlagsPdf = "--no-pdf-header-footer --print-to-pdf=";
constexpr const char* kFlagsShot = "--hide-scrollbars --window-size=1280,1800 --screenshot=";

TEST(ReportInBrowserTest, PrintsOnA4WithAPagePerWorkbookAndRenders) {
  TALLYSCOPE_NEEDS_PEER(!Chromium().empty(), "chromium is not installed");
  test::TempDir dir;
  MakeHome(dir.path());
  const fs::path book = dir / "t6.xlsx";
  WriteBook(book);
  const CheckRun run = CheckWithReport(dir.path(), book, "", ui::HeadlessOptions{});
  ASSERT_EQ(run.workbooks.size(), 1u);
  // Two workbooks: the summary page, then one page (at least) for each.
  const fs::path page = dir / "report.html";
  test::WriteFile(page, ui::ReportHtml({run.workbooks[0], run.workbooks[0]}));

  std::string log;
  const fs::path pdf = dir / "report.pdf";
  ASSERT_EQ(RunChromium(dir.path(), page, kFlagsPdf + Quote(pdf.string()), &log), 0) << log;
  const std::string pdf_data = test::ReadFile(pdf);
  ASSERT_EQ(pdf_data.rfind("%PDF-", 0), 0u) << log;
  EXPECT_GE(PdfPages(pdf_data), 3);
  // A4 is 595 x 842 points.
  std::smatch box;
  ASSERT_TRUE(std::regex_search(pdf_data, box, std::regex(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])")));
  EXPECT_NEAR(std::stod(box[1]), 595.3, 1.0);
  EXPECT_NEAR(std::stod(box[2]), 841.9, 1.0);

  const fs::path png = dir / "report.png";
  ASSERT_EQ(RunChromium(dir.path(), page, kFlagsShot + Quote(png.string()), &log), 0) << log;
  EXPECT_TRUE(IsPng(test::ReadFile(png))) << log;
}

// The sample institution's planted-fault folder, checked with the default
// answers: the report shows everything the run showed. The report (and,
// with Chromium, its screenshot) is left in the build folder's report/.
TEST(SampleReportTest, PlantedFaultRunIsReportedInFull) {
  const fs::path sample_home = fs::path(TALLYSCOPE_BINARY_DIR) / "sample-home";
  const fs::path faults = fs::path(TALLYSCOPE_BINARY_DIR) / "samples" / "faults";
  TALLYSCOPE_NEEDS_PEER(fs::exists(sample_home / "VuzivarI.mdb") && fs::exists(faults / "QTRV001001.xlsx"),
                        "the sample is not built (cmake --build BUILD --target sample)");
  test::TempDir dir;
  const fs::path home = dir / "home";
  fs::copy(sample_home, home, fs::copy_options::recursive);
  const fs::path books = dir / "faults";
  fs::copy(faults, books, fs::copy_options::recursive);

  const CheckRun run = CheckWithReport(home, books / "QTRV001001.xlsx", "", ui::HeadlessOptions{true, false});
  ASSERT_FALSE(run.stopped);
  EXPECT_GE(run.workbooks.size(), 10u);
  ExpectReportShowsTranscript(run);
  int with_grid = 0;
  int inter = 0;
  for (const ui::ReportWorkbook& wb : run.workbooks) {
    for (const ui::ReportArea& area : wb.areas) {
      with_grid += area.grid ? 1 : 0;
      inter += static_cast<int>(area.inter.size());
    }
    inter += static_cast<int>(wb.bumon_findings.size());
  }
  EXPECT_GE(with_grid, 3);
  EXPECT_GE(inter, 7);

  const fs::path out = fs::path(TALLYSCOPE_BINARY_DIR) / "report";
  fs::create_directories(out);
  const fs::path page = out / "sample-faults.html";
  test::WriteFile(page, run.html);
  if (Chromium().empty()) return;
  std::string log;
  EXPECT_EQ(RunChromium(dir.path(), page, kFlagsShot + Quote((out / "sample-faults.png").string()), &log), 0) << log;
  EXPECT_EQ(RunChromium(dir.path(), page, kFlagsPdf + Quote((out / "sample-faults.pdf").string()), &log), 0) << log;
}

}  // namespace
}  // namespace tally::report_test
