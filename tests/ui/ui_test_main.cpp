// GoogleTest inside a QApplication. Runs on Qt's offscreen platform unless a
// display platform is asked for, and never reads the developer's own
// settings or writes the developer's own update history or traces: the
// per-user settings, data and state live in a scratch directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

// The offscreen screen as a production line's: 1280 x 1024 pixels of the
// window system (with QT_SCALE_FACTOR=2, half that for the windows).
bool offscreenScreen(const QTemporaryDir& config) {
  const QString path = config.filePath("screen.json");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 1024,
                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  if (!config.isValid()) return 1;
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && !offscreenScreen(config)) return 1;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  qputenv("XDG_DATA_HOME", (config.path() + "/data").toLocal8Bit());
  qputenv("XDG_STATE_HOME", (config.path() + "/state").toLocal8Bit());  // traces, should a window use its default
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
