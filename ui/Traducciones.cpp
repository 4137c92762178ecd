/*
 * Loads and installs Qt's own texts for a locale, giving null if either step fails.
 */
#include "Traducciones.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

QTranslator* InstalaTraduccionesQt(const QLocale& local)
{
    auto traductor = std::make_unique<QTranslator>(QCoreApplication::instance());
    // qtbase holds every text of the widgets this program uses.
    if (!traductor->load(local, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    if (!QCoreApplication::installTranslator(traductor.get()))
        return nullptr;
    // Until here an early return deletes the translator; from now on its parent, the application
    // object, does.
    return traductor.release();
}
