// The check calculator program (tallyscope-calc): see ui/tools/check_calculator.h.
//   tallyscope-calc [F<number> | D<number>]...
#include <QApplication>

#include "ui/review/qt_translations.h"
#include "ui/tools/check_calculator.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  tally::ui::InstallQtJapanese(app);
  QApplication::setApplicationName(QStringLiteral("tallyscope-calc"));
  QStringList terms = QApplication::arguments();
  // Drops the program's own path, so every remaining argument, such as F or D followed by a
  // number, goes to the calculator window as a term.
  terms.removeFirst();
  tally::tools::CalcWindow window(terms);
  window.show();
  return QApplication::exec();
}
