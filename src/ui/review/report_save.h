// Saving the findings report at the end of a desktop check run.
//
// The desktop program runs the check with the report recorder wrapped around
// its Qt front end. When the run is over (returned, or stopped by the
// system), the user is offered the report of what the windows showed:
//
//   no workbook recorded      nothing is asked
//   save dialog               "チェック結果報告書の保存", proposing
//                             <folder of the checked workbook>/
//                             チェック結果報告書_<table>_<institution>_<date>.html
//                             so that each run's report has a name of its own
//   cancelled                 nothing is written, and the clerk is told so
//   chosen path               WriteReport; when it fails, a critical message
//                             box with the reason on its own line
//
// Nothing here throws: whatever happens to the report, the run's outcome
// and the program's exit status stay as they were.
//
// Usage (the desktop program):
//   auto recorder = tally::ui::MakeReportRecorder(front);
//   g.ui = recorder.get();
//   ... Check_Main(g) ...
//   tally::ui::OfferReport(g, *recorder, tally::ui::ReportFileDialog());
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

#include "report/report.h"
#include "run/state.h"

class QWidget;

namespace tally::ui {

//! The save dialog's title, also the title of its failure message.
inline constexpr char kReportSaveTitle[] = "チェック結果報告書の保存";
//! The stem of the file name proposed for the report.
inline constexpr char kReportFileStem[] = "チェック結果報告書";
//! Told when the clerk cancels the save dialog.
inline constexpr char kReportNotSaved[] = "チェック結果報告書は保存されませんでした。";
//! The save dialog's file type filter.
inline constexpr char kReportFilter[] = "HTML (*.html)";

//! Asks where to save the report: the dialog's title, the proposed path and
//! the file type filter in; the chosen path out, nothing when the user
//! cancelled.
using ReportPathAsker = std::function<std::optional<std::filesystem::path>(
    const QString& title, const std::filesystem::path& proposed, const QString& filter)>;

//! The platform's save dialog (QFileDialog) over parent: it asks before
//! replacing a file and adds ".html" to a name typed without a suffix.
ReportPathAsker ReportFileDialog(QWidget* parent = nullptr);

//! The path proposed for the report of the workbooks recorder holds after a
//! run on g: the checked workbook's folder (gFolder; none: the file name
//! alone) and kReportFileStem + "_" + the table ("QTRV002001", or
//! "QTRV002001ほか2表" for three) + "_" + the institution code + "_" + the
//! time the last workbook was finished ("20261213-1430") + ".html". Parts
//! that are unknown are left out; characters a file name cannot hold
//! become "_".
std::filesystem::path ProposedReportPath(const run::RunState& g, const ReportRecorder& recorder);

//! What became of the report.
enum class ReportSaved {
  Nothing,    //!< no workbook was recorded: nothing was asked
  Cancelled,  //!< the user cancelled the dialog: nothing was written
  Written,    //!< the report was written to the chosen path
  Failed,     //!< it could not be written: the reason was shown
};

//! Offers the report of everything recorder holds once the run on g is over:
//! asks for the path through ask (when the recorder holds a workbook) and
//! writes it there (WriteReport). A cancelled dialog is told with
//! kReportNotSaved, a failure in a critical message box; both over parent,
//! titled kReportSaveTitle. Never throws.
ReportSaved OfferReport(const run::RunState& g, const ReportRecorder& recorder, const ReportPathAsker& ask,
                        QWidget* parent = nullptr);

}  // namespace tally::ui
