// The memo pad program (tallyscope-memo): see ui/tools/memo_pad.h.
//   tallyscope-memo [FILE]
#include <QApplication>

#include "ui/review/qt_translations.h"
#include "ui/tools/memo_pad.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  tally::ui::InstallQtJapanese(app);
  QApplication::setApplicationName(QStringLiteral("tallyscope-memo"));
  const QStringList arguments = QApplication::arguments();
  // The first argument names the file to open and any further ones are ignored; with none, the pad
  // uses MemoPad::DefaultFile().
  tally::tools::MemoPad pad(arguments.size() > 1 ? arguments.at(1) : tally::tools::MemoPad::DefaultFile());
  pad.show();
  return QApplication::exec();
}
