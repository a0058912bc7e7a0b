// Construction of the main window: controls, menu, start-up options, layout
// by mode, the secondary windows, the port list and the docking.
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "diagnostics/doctor.h"
#include "engine/event_texts.h"
#include "ports/port_lister.h"
#include "session/widget_roles.h"
#include "ui/accessibility.h"
#include "ui/firmware_overview.h"
#include "ui/central_status.h"
#include "ui/history_dialog.h"
#include "ui/message_window.h"
#include "ui/port_check.h"
#include "ui/port_check_dialog.h"
#include "ui/port_watcher.h"
#include "ui/report_window.h"
#include "ui/station_window.h"
#include "ui/update_event.h"
#include "ui/window_history.h"
#include "ui/window_geometry.h"
#include "ui/window_options.h"
#include "ui/window_language.h"
#include "ui_model/window_design.h"

namespace zorvik::ui {

namespace roles = session::roles;
namespace design = ui_model::main_window;

namespace {
using design::kClientWidth;
using design::kPanelHeight;
using design::kStatusBarHeight;

ui_model::Rect scaled(ui_model::Rect r, double factor) {
  const auto s = [factor](int v) { return static_cast<int>(std::lround(v * factor)); };
  return {s(r.x), s(r.y), s(r.width), s(r.height)};
}

// What a caption or an entry needs to show its text whole: the text, the
// frame and a little air. The toolkit's own wishes ask more (a push button
// at least 80 wide, a box 8 pixels above its text), which the designed
// sizes undercut while they show the whole text.
QSize textNeed(const QWidget* widget) {
  const int frame = widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget) + 2;
  const QFontMetrics metrics = widget->fontMetrics();
  if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
    return {metrics.horizontalAdvance(button->text()) + 2 * frame, metrics.height() + 2 * frame};
  }
  if (qobject_cast<const QComboBox*>(widget)) return {0, metrics.height() + 2 * frame};
  return widget->sizeHint();
}

// At its place, as large as designed, or as its text needs where that is
// more: a caption grows to the right, and every control evenly up and down
// about its middle. The port box and the bar keep their width (a long port
// name scrolls in the box).
void place(QWidget* widget, ui_model::Rect r) {
  const QSize need = textNeed(widget);
  const int height = std::max(r.height, need.height());
  const bool caption = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget);
  widget->setGeometry(r.x, r.y - (height - r.height) / 2, caption ? std::max(r.width, need.width()) : r.width, height);
}

// How much larger than designed the panel has to be for a caption to fit
// its room: 1 at the designed font, more for a large system font or a long
// caption. Heights grow in place (place()); widths need the room.
double growthFor(const QWidget* widget, int room) { return static_cast<double>(textNeed(widget).width()) / room; }

template <class W>
W* named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

session::WindowSetup windowSetup(const QStringList& arguments, const std::shared_ptr<EventTarget>& target,
                                 const WindowHistory& history, const MainWindowEnvironment& environment) {
  session::WindowSetup setup;
  setup.session.sink = std::make_shared<QtEventSink>(target);
  setup.session.recorder = history.recorder();
  // The system can tell more about a failed update than the link's words:
  // who holds the port, which group or rule would grant it.
  setup.session.explain = diagnostics::explainOnThisSystem;
  if (environment.clock) setup.session.clock = environment.clock;
  setup.options = readWindowOptions(arguments);
  setup.sleeper = environment.sleeper;
  setup.traceDirectory = environment.traceDirectory;
  return setup;
}

}  // namespace

MainWindow::MainWindow(const QStringList& arguments, Environment environment)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      environment_(std::move(environment)),
      target_(std::make_shared<EventTarget>(this)),
      history_(std::make_unique<WindowHistory>(environment_.historyPath, "window")),
      controller_(*this, windowSetup(arguments, target_, *history_, environment_)) {
  setObjectName(roles::kMainWindow);
  installAccessibility();
  setFont(designedFont(design::kFont));
  createControls();
  createMenu();
  applyOptions();
  createSecondaryWindows();
  if (environment_.watchDevices) {
    portWatcher_ = new PortWatcher([this](const ports::DeviceNotification& n) { handleDeviceChange(n); }, this);
  }
  QTimer::singleShot(0, this, [this] { showReportWhenIdle(); });
}

MainWindow::~MainWindow() {
  // A check still under way ends within seconds; its findings, posted to
  // this window, go with it.
  portCheck_.reset();
  // The station goes first: its runs end while everything they report to lives.
  delete station_;
  target_->detach();
  if (controller_.pausing()) qApp->removeEventFilter(this);
  if (cursorOverridden_) QApplication::restoreOverrideCursor();
}

void MainWindow::createControls() {
  panel_ = named(new QWidget(this), roles::kPanel);
  setCentralWidget(panel_);

  auto* dividerLine = named(new QFrame(panel_), roles::kDividerLine);
  dividerLine->setFrameShape(QFrame::HLine);
  dividerLine->setFrameShadow(QFrame::Sunken);
  portLabel_ = named(new QLabel(windowText(design::kPortLabelCaption), panel_), roles::kPortLabel);
  auto* portLabel = portLabel_;

  portBox_ = named(new QComboBox(panel_), roles::kPortBox);
  portBox_->setEditable(true);
  portBox_->setInsertPolicy(QComboBox::NoInsert);
  // The caption names the box for a screen reader (it has no mnemonic: the
  // caption is a fixed text).
  portLabel->setBuddy(portBox_);
  portBox_->lineEdit()->setAccessibleName(portLabel->text());
  // Return in the box is "Update", as a person who just typed a port expects.
  connect(portBox_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    if (updateButton_->isVisible() && updateButton_->isEnabled()) updateButton_->animateClick();
  });
  progressBar_ = named(new QProgressBar(panel_), roles::kProgressBar);
  progressBar_->setRange(0, 100);
  progressBar_->setTextVisible(false);
  progressBar_->setAccessibleName(windowText(design::kProgressName));
  updateButton_ = named(new QPushButton(windowText(design::kUpdateCaption), panel_), roles::kUpdateButton);
  cancelButton_ = named(new QPushButton(windowText(design::kCancelCaption), panel_), roles::kCancelButton);
  cancelButton_->setVisible(false);
  closeButton_ = named(new QPushButton(windowText(design::kCloseCaption), panel_), roles::kCloseButton);
  fileButton_ = named(new QPushButton(windowText(design::kFileCaption), panel_), roles::kFileButton);
  readInfoOnlyBox_ = named(new QCheckBox(windowText(design::kReadInfoOnlyCaption), panel_), roles::kReadInfoOnlyBox);
  traceBox_ = named(new QCheckBox(windowText(design::kTraceCaption), panel_), roles::kTraceBox);

  setTabOrder(portBox_, updateButton_);
  setTabOrder(updateButton_, cancelButton_);
  setTabOrder(cancelButton_, closeButton_);
  setTabOrder(closeButton_, fileButton_);
  setTabOrder(fileButton_, readInfoOnlyBox_);
  setTabOrder(readInfoOnlyBox_, traceBox_);

  QStatusBar* bar = named(new QStatusBar(this), roles::kStatusBar);
  bar->setSizeGripEnabled(false);
  statusLabel_ = named(new QLabel(bar), roles::kStatusLabel);
  statusLabel_->setContentsMargins(2, 0, 2, 0);
  statusLabel_->setWordWrap(true);
  bar->addWidget(statusLabel_, 1);
  bar->addPermanentWidget(centralStatusLabel(bar, *history_));
  // As designed, unless the font needs more: the bar keeps a margin of its
  // own around the text, and a line of the text must fit whole inside it.
  statusBarHeight_ = std::max(kStatusBarHeight, bar->sizeHint().height());
  bar->setFixedHeight(statusBarHeight_);
  setStatusBar(bar);

  connect(updateButton_, &QPushButton::clicked, this, [this] { updateClicked(); });
  connect(fileButton_, &QPushButton::clicked, this, [this] { fileClicked(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelClicked(); });
  connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
}

void MainWindow::createMenu() {
  QMenuBar* bar = named(new QMenuBar(this), roles::kMenuBar);
  bar->setAccessibleName(windowText("Menu"));
  setMenuBar(bar);
  infoMenu_ = named(bar->addMenu(QString()), roles::kInfoMenu);
  firmwareAction_ = named(infoMenu_->addAction(windowText(design::kFirmwareEntry)), roles::kFirmwareAction);
  fileVersionAction_ = named(infoMenu_->addAction(windowText(design::kFileVersionEntry)), roles::kFileVersionAction);
  historyAction_ = named(infoMenu_->addAction(windowText(design::kHistoryEntry)), roles::kHistoryAction);
  checkPortAction_ = named(infoMenu_->addAction(windowText(design::kCheckPortEntry)), roles::kCheckPortAction);
  stationAction_ = named(infoMenu_->addAction(windowText(design::kStationEntry)), roles::kStationAction);
  aboutAction_ = named(infoMenu_->addAction(windowText(design::kAboutEntry)), roles::kAboutAction);
  named(infoMenu_->addSeparator(), roles::kExitSeparator);
  exitAction_ = named(infoMenu_->addAction(windowText(design::kExitEntry)), roles::kExitAction);
  connect(firmwareAction_, &QAction::triggered, this, [this] { showOverview(); });
  connect(fileVersionAction_, &QAction::triggered, this, [this] { fileVersionClicked(); });
  connect(historyAction_, &QAction::triggered, this, [this] { showHistory(); });
  connect(checkPortAction_, &QAction::triggered, this, [this] { checkPortClicked(); });
  connect(stationAction_, &QAction::triggered, this, [this] { openStation(); });
  connect(aboutAction_, &QAction::triggered, this, [this] { showAbout(); });
  connect(exitAction_, &QAction::triggered, this, [this] { close(); });
  // The usual key to reach a window's menu; the captions are fixed texts
  // without mnemonics, so this is the way in without a mouse.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this, [this] {
    if (infoMenu_->menuAction()->isVisible()) menuBar()->setActiveAction(infoMenu_->menuAction());
  });
}

// The options themselves were read as the controller was made.
void MainWindow::applyOptions() {
  setWindowTitle(engine::kAppTitle);
  infoMenu_->setTitle(design::kMenuCaption);
  // The confirmation texts are fixed in ask(); nothing of the toolkit's
  // own language reaches them.
  dialogDirectory_ = QCoreApplication::applicationDirPath();
  readInfoOnlyBox_->setChecked(false);
  readInfoOnlyBox_->setVisible(options().serviceMode);
  traceBox_->setChecked(false);
  traceBox_->setVisible(options().serviceMode);
  layoutForFileMode();
  // The panel and the status bar make up the client area; the menu bar sits
  // above it inside the Qt window.
  fitStatus();
  readPortList();
  if (portBox_->count() > 0) portBox_->setCurrentIndex(0);
  controller_.showIdle();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void MainWindow::layoutForFileMode() {
  const bool fileMode = options().fileMode == engine::FileMode::ServiceWithFiles;
  fileVersionAction_->setVisible(fileMode);
  fileButton_->setVisible(fileMode);
  layOutPanel(fileMode);
}

// The designed places, all scaled alike by as much as the largest caption
// needs, so that the window keeps its proportions at any font.
void MainWindow::layOutPanel(bool fileMode) {
  const design::ButtonRow row = design::buttonRow(fileMode);
  const ui_model::Rect close = design::kCloseButton;
  const ui_model::Rect info = design::kReadInfoOnlyBox;
  const ui_model::Rect trace = design::kTraceBox;
  double factor = 1;
  for (const double need :
       {growthFor(portLabel_, design::kPortLabelRoom), growthFor(updateButton_, row.update.width),
        growthFor(closeButton_, close.width), growthFor(cancelButton_, close.width),
        fileMode ? growthFor(fileButton_, row.file.width) : 1.0, growthFor(readInfoOnlyBox_, trace.x - info.x),
        growthFor(traceBox_, kClientWidth - trace.x)}) {
    factor = std::max(factor, need);
  }
  // The label was designed 42 x 13 for its original font; a wider one gets
  // the room up to the port box.
  const ui_model::Rect label = scaled(design::kPortLabel, factor);
  const QSize hint = portLabel_->sizeHint();
  const int labelRoom = static_cast<int>(std::lround(design::kPortLabelRoom * factor));
  portLabel_->setGeometry(label.x, label.y, std::clamp(hint.width(), label.width, labelRoom),
                          std::max(hint.height(), label.height));
  const ui_model::Rect line = scaled(design::kDividerLine, factor);
  panel_->findChild<QFrame*>(roles::kDividerLine)->setGeometry(line.x, line.y, line.width, line.height);
  place(portBox_, scaled(design::kPortBox, factor));
  place(progressBar_, scaled(design::kProgressBar, factor));
  place(updateButton_, scaled(row.update, factor));
  place(fileButton_, scaled(row.file, factor));
  place(cancelButton_, scaled(close, factor));
  place(closeButton_, scaled(close, factor));
  place(readInfoOnlyBox_, scaled(info, factor));
  place(traceBox_, scaled(trace, factor));
  int bottom = static_cast<int>(std::lround(kPanelHeight * factor));
  for (const QWidget* w : {readInfoOnlyBox_, traceBox_}) bottom = std::max(bottom, w->geometry().bottom() + 3);
  panelSize_ = QSize(static_cast<int>(std::lround(kClientWidth * factor)), bottom);
  panel_->setFixedSize(panelSize_);
}

void MainWindow::createSecondaryWindows() {
  overview_ = new FirmwareOverview(this);
  historyDialog_ = new HistoryDialog(this);
  reportWindow_ = new ReportWindow(this);
  messageWindow_ = new MessageWindow(this);
}

void MainWindow::showReportWhenIdle() {
  if (options().fileMode != engine::FileMode::Normal) {
    reportWindow_->dockUnder(this);
    // The user starts in the port box: the report asks for no activation,
    // and where the window system gives it one all the same, it goes back.
    const bool mine = QApplication::activeWindow() == nullptr || isActiveWindow();
    reportWindow_->show();
    if (mine && isVisible()) activateWindow();
  }
}

void MainWindow::readPortList() {
  const std::vector<std::string> found = environment_.readPorts ? environment_.readPorts() : ports::listLoggerPorts();
  const QString shown = portBox_->currentText();
  portBox_->clear();
  for (const std::string& port : found) portBox_->addItem(QString::fromLocal8Bit(port.c_str()));
  // The box keeps its text, also when that port is gone.
  portBox_->setEditText(shown);
}

void MainWindow::handleDeviceChange(const ports::DeviceNotification& notification) {
  if (!ports::isPortChange(notification)) return;
  readPortList();
  if (QApplication::activeWindow() == nullptr || !portBox_->isEnabled()) return;
  portBox_->hidePopup();
  portBox_->update();
  portBox_->showPopup();
}

void MainWindow::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  if (reportWindow_) reportWindow_->followMove(this);
}

// The window grows with its status (below), and the report stays under it.
void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (reportWindow_) reportWindow_->followMove(this);
}

// A status with the cause found after it (no logger answers, another
// program holds the port) is longer than the bar is wide: it wraps, and the
// window grows by the lines it needs, so that it can be read whole. With
// one line the window has its designed size. While an update is under way
// it does not shrink again, so that it does not jump with every repeat.
void MainWindow::fitStatus() {
  const QMargins margins = statusLabel_->contentsMargins();
  const int oneLine = statusLabel_->fontMetrics().height() + margins.top() + margins.bottom();
  // Until it is shown the label has no width of its own, nor text that wraps.
  const int needed = statusLabel_->isVisible() ? statusLabel_->heightForWidth(statusLabel_->width()) : oneLine;
  const int extra = std::max(0, needed - oneLine);
  const int bar =
      running() ? std::max(statusBar()->minimumHeight(), statusBarHeight_ + extra) : statusBarHeight_ + extra;
  statusBar()->setFixedHeight(bar);
  // The panel and the status bar make up the client area; the menu bar sits
  // above it inside the Qt window.
  const QSize size(panelSize_.width(), menuBar()->sizeHint().height() + panelSize_.height() + bar);
  if (minimumSize() != size || maximumSize() != size) setFixedSize(size);
}

QString MainWindow::statusText() const { return statusLabel_->text(); }

}  // namespace zorvik::ui
