// The small programs the review windows start (see tools.h).
#include "ui/review/tools.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <array>

#include "ui/review/qt_text.h"

namespace tally::ui {

bool StartDetached(const QString& program, const QStringList& arguments) {
  // This returns whether the process started; the tool is never waited for.
  return QProcess::startDetached(program, arguments);
}

QString PlatformCalculator() {
  // The names are tried in this order, and the first found on the search path wins. The result is
  // empty when none is found.
  static const std::array<const char*, 4> kCalculators{"gnome-calculator", "kcalc", "galculator", "xcalc"};
  for (const char* name : kCalculators) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!path.isEmpty()) return path;
  }
  return {};
}

Tools::Tools(QString program_dir, StartProgram start) : dir_(std::move(program_dir)), start_(std::move(start)) {}

QString Tools::MemoProgram() const { return QDir(dir_).filePath(QStringLiteral("tallyscope-memo")); }
QString Tools::CalcProgram() const { return QDir(dir_).filePath(QStringLiteral("tallyscope-calc")); }

void Tools::Memo() const { start_(MemoProgram(), {}); }

void Tools::CheckCalculator(const std::vector<std::string>& terms) const {
  QStringList arguments;
  // Each term becomes one argument, read as UTF-8.
  for (const std::string& term : terms) arguments << Q(term);
  start_(CalcProgram(), arguments);
}

void Tools::Calculator() const {
  const QString platform = PlatformCalculator();
  // The program's own calculator is started when no platform calculator is found or when it fails
  // to start. Whether that fallback starts is not reported.
  if (!platform.isEmpty() && start_(platform, {})) return;
  start_(CalcProgram(), {});
}

}  // namespace tally::ui
