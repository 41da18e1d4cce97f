// The system's message boxes as Qt dialogs: a fixed title, one of four icons,
// OK or OK and Cancel, line breaks given as carriage returns.
#pragma once

#include <string_view>

#include "run/interaction.h"

class QWidget;

namespace tally::ui {

//! Object name of every message box and of its buttons, for finding them.
inline constexpr char kMsgBoxName[] = "MsgBox";
inline constexpr char kMsgBoxOk[] = "MsgBoxOk";
inline constexpr char kMsgBoxCancel[] = "MsgBoxCancel";
inline constexpr char kMsgBoxYes[] = "MsgBoxYes";
inline constexpr char kMsgBoxNo[] = "MsgBoxNo";

//! Shows a modal message box over parent (none: over the active window) and
//! returns the button that closed it. The empty title becomes the program's
//! name (run::kDefaultTitle). Closing an OK/Cancel box with its close box or
//! Escape answers Cancel; an OK-only box always answers Ok.
run::MsgResult ShowMessageBox(QWidget* parent, std::string_view text, run::Buttons buttons, run::Icon icon,
                              std::string_view title);

//! The save question for a changed workbook: true for "はい" (save), false
//! for "いいえ" or the close box.
bool AskSaveQuestion(QWidget* parent, std::string_view file_path);

}  // namespace tally::ui
