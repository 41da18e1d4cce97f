// Text handed between the engine (UTF-8 std::string, carriage returns as the
// system's line breaks) and Qt (QString, "\n" line breaks).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tally::ui {

//! UTF-8 text as a QString.
inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

//! A QString as UTF-8 text.
inline std::string U8(const QString& text) { return text.toStdString(); }

//! The system's line breaks (CR, CR LF, LF) as Qt's "\n".
inline QString Lines(std::string_view text) {
  QString out = Q(text);
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

//! Twips (1/1440 inch, the unit of the system's window designs) as pixels at 96 dots per inch.
constexpr int TwipsToPixels(int twips) { return twips / 15; }

}  // namespace tally::ui
