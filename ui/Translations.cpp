// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void InstallRussianTranslations(QCoreApplication &app) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // Dates and sizes in the file dialogs follow the same language.
    QLocale::setDefault(russian);
    // The catalogue is Debian's, beside the toolkit's libraries; "qt" names
    // the catalogue of every toolkit module.
    auto *translator = new QTranslator(&app);
    if (translator->load(russian, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}
