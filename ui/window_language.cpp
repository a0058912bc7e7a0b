#include "ui/window_language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <span>

#include "engine/message_text.h"

// The catalogs are built into this static library; nothing refers to their
// object file, so it is pulled in by name.
static void initWindowLanguages() { Q_INIT_RESOURCE(window_languages); }

namespace zorvik::ui {
namespace {

// The languages a catalog ships for, as built into the program's resources.
constexpr const char* kShippedLanguages[] = {"de"};

// The templates of the session's and the station's own texts that reach a
// window with something of their own in them; each is the exact wording of
// the code that writes it (ui_tests hold them against it). Fixed texts need
// none: the catalog finds them by their English.
constexpr const char* kSessionTextIds[] = {
    "Asking the logger on %1 who it is ...",
    "Cannot write the trace: %1",
    "Aborted because image file \"%1\" cannot be used: %2!",
    "its header is not a firmware image header: %1",
    "its last line is not the end record :00000001FF: %1",
    "Checking %1 ...",
    "%1:%2 left",
    "Station stopped: %1",
    "The same port is linked as %1 too: this logger is updated once, here.",
    "only the image file %1, where it fits",
    "links %1*",
    "Version %1 is this program's release, the version its packages carry.",
    "\"%1\" is the date of the firmware it brings: its newest built-in image, %2 of %3.",
};

std::string translated(const std::string& english) {
  return QCoreApplication::translate(kTextContext, english.c_str()).toStdString();
}

std::string shownLine(const std::string& line, int depth);

struct Shown {
  std::string text;
  int translated = 0;  // how many of its parts the catalog had
};

Shown shownWay(const engine::MessageText& way, int depth) {
  Shown shown;
  const std::string id = translated(way.id);
  shown.translated += id != way.id ? 1 : 0;
  std::vector<std::string> args;
  args.reserve(way.args.size());
  for (const std::string& arg : way.args) {
    args.push_back(shownLine(arg, depth + 1));
    shown.translated += args.back() != arg ? 1 : 0;
  }
  shown.text = engine::formatMessage(id, args);
  return shown;
}

// Arguments are translated too, as far as they are texts of their own (the
// cause inside "Cause: %1"); a name or a number fits no template and stays.
// A text put together from others may fit its templates more than one way;
// the way the catalog knows most of is the one meant. Without a catalog
// every way gives back the English. Templates nest only a few deep; the
// depth keeps a strange text from recursing far.
std::string shownLine(const std::string& line, int depth) {
  const std::string whole = translated(line);
  if (whole != line || depth >= 4) return whole;
  Shown best{line, 0};
  for (std::span<const char* const> ids : {std::span<const char* const>(kSessionTextIds), engine::runTextIds()}) {
    for (const engine::MessageText& way : engine::matchMessages(line, ids)) {
      Shown shown = shownWay(way, depth);
      if (shown.translated > best.translated) best = std::move(shown);
    }
  }
  return best.text;
}

}  // namespace

QTranslator* installWindowLanguage(QCoreApplication& app, const QStringList& uiLanguages) {
  initWindowLanguages();
  for (const QString& wanted : uiLanguages) {
    const QString language = QLocale(wanted).name().section('_', 0, 0);
    if (language == QLatin1String("en")) return nullptr;  // English asked for before any other
    for (const char* shipped : kShippedLanguages) {
      if (language != QLatin1String(shipped)) continue;
      auto* catalog = new QTranslator(&app);
      if (catalog->load(QStringLiteral(":/i18n/zorvik_%1.qm").arg(language)) &&
          QCoreApplication::installTranslator(catalog))
        return catalog;
      delete catalog;
    }
  }
  return nullptr;
}

QString windowText(const char* english) { return QCoreApplication::translate(kTextContext, english); }

QString shownText(const std::string& english) {
  std::string shown;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = english.find('\n', from);
    shown += shownLine(english.substr(from, end == std::string::npos ? std::string::npos : end - from), 0);
    if (end == std::string::npos) break;
    shown += '\n';
    from = end + 1;
  }
  return QString::fromStdString(shown);
}

}  // namespace zorvik::ui
