// Qt's own texts (the buttons and labels of the file dialogs and standard
// message boxes) in Japanese, like every text of the program. Header-only:
// the small tool programs use it without the window libraries.
#pragma once

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tally::ui {

//! Loads Qt's Japanese translations (package qt6-translations-l10n) into app
//! for its lifetime. Returns false, leaving Qt's English texts, when they are
//! not installed.
inline bool InstallQtJapanese(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace tally::ui
