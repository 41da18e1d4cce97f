// The system's message boxes as Qt dialogs: a fixed title, one of four icons,
// OK or OK and Cancel, line breaks given as carriage returns.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "run/interaction.h"

class QFontMetrics;
class QWidget;

namespace tally::ui {

//! Object name of every message box and of its buttons, for finding them.
inline constexpr char kMsgBoxName[] = "MsgBox";
inline constexpr char kMsgBoxOk[] = "MsgBoxOk";
inline constexpr char kMsgBoxCancel[] = "MsgBoxCancel";
inline constexpr char kMsgBoxYes[] = "MsgBoxYes";
inline constexpr char kMsgBoxNo[] = "MsgBoxNo";
//! The property of a message box that holds its text as given (the label
//! shows it with the lines broken to fit).
inline constexpr char kMsgBoxTextProperty[] = "messageText";

//! Shows a modal message box over parent (none: over the active window) and
//! returns the button that closed it. The empty title becomes the program's
//! name (run::kDefaultTitle). Closing an OK/Cancel box with its close box or
//! Escape answers Cancel; an OK-only box always answers Ok.
run::MsgResult ShowMessageBox(QWidget* parent, std::string_view text, run::Buttons buttons, run::Icon icon,
                              std::string_view title);

//! The question asked before a close box (or Escape) ends the check run.
inline constexpr char kStopQuestion[] = "チェックを中止しますか？";
inline constexpr char kStopTitle[] = "チェックの中止";

//! Asks kStopQuestion with "はい" and "いいえ" over parent; true for "はい".
//! "いいえ" is the default button and the answer of Escape and the close
//! box: a window closed by mistake stays with its run.
bool ConfirmStop(QWidget* parent);

//! The text of a message box as it is shown: every line of text (carriage
//! returns as line breaks) that is wider than width pixels in the font of
//! metrics is broken into lines of even width, preferring a break after
//! punctuation, so that no line is left with a character or two.
QString BalancedLines(const QString& text, const QFontMetrics& metrics, int width);

//! The save question for a changed workbook: true for "はい" (save), false
//! for "いいえ". The close box and Escape answer neither: the user is told to
//! choose, and asked again.
bool AskSaveQuestion(QWidget* parent, std::string_view file_path);

//! Object name of the dialog that saves a workbook under another name.
inline constexpr char kSaveAsDialogName[] = "SaveAsDialog";

//! The save dialog for a workbook that cannot be saved under its own name,
//! proposing "<name>_修正.xlsx" beside it: the chosen file, or nullopt.
std::optional<std::string> AskSaveAsFile(QWidget* parent, std::string_view file_path);

}  // namespace tally::ui
