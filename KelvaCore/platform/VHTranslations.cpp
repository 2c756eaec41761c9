/*
 * Loads the English translation from the program's resources into a translator owned by the
 * application, and installs it only if loading worked.
 */
#include "VHTranslations.h"

#include <QCoreApplication>
#include <QTranslator>

bool VHTranslations::install(QCoreApplication *application)
{
    auto *translator = new QTranslator(application);
    if (!translator->load(QStringLiteral(":/i18n/kelva_en.qm"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
