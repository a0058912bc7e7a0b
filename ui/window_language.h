// The language a window speaks to a person. English is the system's own and
// the default; another one is shown only where the user's locale asks for a
// language shipped with the program. What is written down (the report, the
// history, traces, JSON, the command line) stays English whatever the
// window shows.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

class QCoreApplication;
class QTranslator;

namespace zorvik::ui {

// The one context every window text is looked up in.
inline constexpr char kTextContext[] = "zorvik";

// Installs the catalog of the first of `uiLanguages` (most wanted first, as
// QLocale::uiLanguages() gives them) that the program ships; English, the
// source language, needs none. The catalog installed (owned by `app`), or
// none.
QTranslator* installWindowLanguage(QCoreApplication& app, const QStringList& uiLanguages);

// A fixed text of the windows, by its English.
QString windowText(const char* english);

// A text the engine, the session or the station wrote in English, as the
// window shows it: each line found as one of the run texts' templates is
// translated with the same arguments in it; what none fits is shown as
// written. Without a catalog it is the English, byte for byte.
QString shownText(const std::string& english);

}  // namespace zorvik::ui
