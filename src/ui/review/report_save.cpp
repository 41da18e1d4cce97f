// Saving the findings report at the end of a desktop check run (see report_save.h).
#include "ui/review/report_save.h"

#include <QFileDialog>
#include <exception>
#include <string>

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

std::filesystem::path ProposedReportPath(const run::RunState& g) {
  const std::filesystem::path name(std::string{kReportFileName});
  return g.gFolder.empty() ? name : std::filesystem::path(g.gFolder) / name;
}

ReportSaved OfferReport(const run::RunState& g, const ReportRecorder& recorder, const ReportPathAsker& ask,
                        QWidget* parent) {
  if (recorder.Workbooks().empty()) return ReportSaved::Nothing;
  std::string reason;
  try {
    const std::optional<std::filesystem::path> file = ask(Q(kReportSaveTitle), ProposedReportPath(g), Q(kReportFilter));
    if (!file) return ReportSaved::Cancelled;
    WriteReport(recorder, *file);
    return ReportSaved::Written;
  } catch (const std::exception& e) {
    // ReportError names the file and what went wrong; anything else (memory)
    // is told as it comes.
    reason = e.what();
  }
  ShowMessageBox(parent, reason, run::Buttons::Ok, run::Icon::Critical, kReportSaveTitle);
  return ReportSaved::Failed;
}

}  // namespace tally::ui
