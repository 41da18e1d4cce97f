// Text between the engine (UTF-8 std::string, carriage returns as line
// breaks) and the menu's Qt widgets.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tally::ui::menu_text {

//! UTF-8 text as a QString.
inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
//! A QString as UTF-8 text.
inline std::string U8(const QString& text) { return text.toStdString(); }

}  // namespace tally::ui::menu_text
