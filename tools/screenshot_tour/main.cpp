// Pictures of the desktop window for the README (scripts/screenshots.sh):
// the window runs one update by itself and saves its stages, or the station
// view waits for its results and saves them. A program of its own, so that
// the shipped updater holds nothing of it.
//
//   zorvik-screenshot-tour --screenshot-dir DIR --screenshot-port PORT [switches]
//   zorvik-screenshot-tour --station --watch-dir LINKS --screenshot-dir DIR [switches]
// --screenshot-font N takes the pictures at an application font of N points.
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLocale>
#include <cstdio>

#include "tools/screenshot_tour/screenshot_tour.h"
#include "ui/accessibility.h"
#include "ui/launch_arguments.h"
#include "ui/main_window.h"
#include "ui/station_window.h"
#include "ui/window_language.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The updater's settings (service mode), as the shipped program reads them.
  QApplication::setOrganizationName("Harventa");
  zorvik::ui::nameApplication();
  // In the locale's language, as the shipped program (LANGUAGE=de for German).
  zorvik::ui::installWindowLanguage(app, QLocale::system().uiLanguages());

  QStringList arguments = QCoreApplication::arguments();
  const zorvik::tour::TourRequest tour = zorvik::tour::takeTourArguments(arguments);
  const zorvik::ui::LaunchRequest launch = zorvik::ui::takeLaunchArguments(arguments);
  if (!tour.wanted()) {
    std::fputs("zorvik-screenshot-tour: --screenshot-dir DIR is needed\n", stderr);
    return 2;
  }

  // A large system font, as a person with low vision sets it.
  if (tour.fontPoints > 0) {
    QFont font = QApplication::font();
    font.setPointSize(tour.fontPoints);
    QApplication::setFont(font);
  }

  zorvik::ui::MainWindowEnvironment environment;
  environment.stationWatchDir = QFile::encodeName(launch.watchDir).toStdString();
  zorvik::ui::MainWindow window(arguments, environment);
  if (launch.station) {
    zorvik::ui::StationWindow* view = window.openStation();
    QObject::connect(view, &QObject::destroyed, &app, &QCoreApplication::quit);
    zorvik::tour::startStationScreenshot(*view, tour);
    return app.exec();
  }
  window.show();
  zorvik::tour::startScreenshotTour(window, tour);
  return app.exec();
}
