// Saving the findings report at the end of a desktop check run (see report_save.h).
#include "ui/review/report_save.h"

#include <QFileDialog>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "ui/review/message_box.h"
#include "ui/review/qt_text.h"

namespace tally::ui {

ReportPathAsker ReportFileDialog(QWidget* parent) {
  return [parent](const QString& title, const std::filesystem::path& proposed,
                  const QString& filter) -> std::optional<std::filesystem::path> {
    // Paths go between Qt and the standard library as UTF-8, the encoding
    // Qt uses for file names on this platform.
    QFileDialog dialog(parent, title, Q(proposed.string()), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("html"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return std::filesystem::path(U8(chosen.front()));
  };
}

namespace {

// A part of a file name: characters no file name may hold become "_".
std::string FileNamePart(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    out += (byte < 0x20 || std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos) ? '_' : ch;
  }
  return out;
}

// "2026-12-13 14:30:05" as "20261213-1430"; "" for anything else.
std::string CompactTime(std::string_view time) {
  if (time.size() < 16) return std::string();
  std::string out;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) out += time[i];
  out += '-';
  out += time.substr(11, 2);
  out += time.substr(14, 2);
  for (const char ch : out) {
    if (ch != '-' && (ch < '0' || ch > '9')) return std::string();
  }
  return out;
}

}  // namespace

std::filesystem::path ProposedReportPath(const run::RunState& g, const ReportRecorder& recorder) {
  std::string name = kReportFileStem;
  const std::vector<ReportWorkbook>& books = recorder.Workbooks();
  if (!books.empty()) {
    const ReportWorkbook& first = books.front();
    std::string table = first.sheet_id.empty() ? first.hyo_id : first.sheet_id;
    if (books.size() > 1) table += "ほか" + std::to_string(books.size() - 1) + "表";
    const std::string& kinyu = first.kinyu_cd.empty() ? g.gKinyu_CD : first.kinyu_cd;
    for (const std::string& part : {table, kinyu, CompactTime(books.back().checked_at)}) {
      if (!part.empty()) name += "_" + FileNamePart(part);
    }
  }
  name += ".html";
  const std::filesystem::path file(name);
  return g.gFolder.empty() ? file : std::filesystem::path(g.gFolder) / file;
}

ReportSaved OfferReport(const run::RunState& g, const ReportRecorder& recorder, const ReportPathAsker& ask,
                        QWidget* parent) {
  if (recorder.Workbooks().empty()) return ReportSaved::Nothing;
  std::string reason;
  try {
    const std::optional<std::filesystem::path> file =
        ask(Q(kReportSaveTitle), ProposedReportPath(g, recorder), Q(kReportFilter));
    if (!file) {
      ShowMessageBox(parent, kReportNotSaved, run::Buttons::Ok, run::Icon::Information, kReportSaveTitle);
      return ReportSaved::Cancelled;
    }
    WriteReport(recorder, *file);
    return ReportSaved::Written;
  } catch (const std::exception& e) {
    // ReportError names the file and what went wrong; anything else (memory)
    // is told as it comes.
    reason = e.what();
  }
  ShowMessageBox(parent, "チェック結果報告書を保存できませんでした。\r" + reason, run::Buttons::Ok, run::Icon::Critical,
                 kReportSaveTitle);
  return ReportSaved::Failed;
}

}  // namespace tally::ui
