#pragma once

class QLocale;
class QTranslator;

// Loads Qt's own translations (button texts, the file dialog, context menus)
// for the given locale from where Qt keeps them, and installs them in the
// application. Returns the installed translator, owned by the application,
// or null when Qt has none for that language (its texts then stay English).
QTranslator* InstalaTraduccionesQt(const QLocale& local);
