#include "ui/station_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "diagnostics/doctor.h"
#include "engine/logger_state_texts.h"
#include "session/update_session.h"
#include "session/widget_roles.h"
#include "ui/accessibility.h"
#include "station/counters_line.h"
#include "station/station_policy.h"
#include "ui/central_status.h"
#include "ui/confirmation_box.h"
#include "ui/window_history.h"
#include "ui/window_language.h"
#include "ui_model/detachable_receiver.h"

namespace zorvik::ui {

namespace roles = session::roles::station;

namespace {

// Eight tiles, four by two, on a 1280 x 800 screen (a production line's
// usual laptop) with room for the window's frame and a task bar; a by-id
// link name breaks over two lines at its dashes and underscores.
constexpr int kTileColumns = 4;
constexpr int kTileWidth = 290;
constexpr int kTileSpacing = 12;  // the grid's between the tiles, and the room for a scroll bar
constexpr int kWindowHeight = 750;
const QSize kFrameRoom(16, 40);  // a window frame's borders, and its title bar

const QColor kPassColour(0x1B, 0x87, 0x3F);
const QColor kFailColour(0xC6, 0x28, 0x28);
// No verdict on the logger: the adapter was pulled, the station stopped, or
// another station holds the port.
const QColor kNoVerdictColour(0xE0, 0x8A, 0x00);
const QColor kWaitColour(0xD9, 0xD9, 0xD9);

QString q(const std::string& text) { return QString::fromStdString(text); }

template <class W>
W* named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

void paint(QLabel* label, const QColor& background, const QColor& text) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  label->setPalette(palette);
}

}  // namespace

// ---- How the runs' events reach the window ----------------------------------

class StationEvent final : public QEvent {
 public:
  static QEvent::Type type() {
    // Registered once; Qt hands out the same number for the program's life.
    static const QEvent::Type registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
  }
  StationEvent(int unit, engine::RunEvent event) : QEvent(type()), unit_(unit), event_(std::move(event)) {}
  int unit() const { return unit_; }
  const engine::RunEvent& event() const { return event_; }

 private:
  int unit_;
  engine::RunEvent event_;
};

// The window as the runs see it: cleared when the window goes away, so that
// a run outliving it posts into nothing.
class StationTarget final : public station::StationSink {
 public:
  explicit StationTarget(QObject* receiver) : receiver_(receiver) {}
  void detach() { receiver_.detach(); }
  void post(int unit, engine::RunEvent event) noexcept override {
    try {
      receiver_.post([&](QObject* receiver) {
        QCoreApplication::postEvent(receiver, new StationEvent(unit, std::move(event)));
        return true;
      });
    } catch (...) {
      // Out of memory for one event: nothing sensible is left to tell anyone.
    }
  }

 private:
  ui_model::DetachableReceiver<QObject*> receiver_;
};

// ---- A tile -------------------------------------------------------------------

// A by-id name is one long word; it may break after its underscores and
// dashes, so that the whole name stays readable on the tile.
QString breakable(const QString& link) {
  QString text;
  for (const QChar c : link) {
    text += c;
    if (c == '_' || c == '-') text += QChar(0x200B);
  }
  return text;
}

StationTile::StationTile(const QString& link, QWidget* parent) : QFrame(parent), link_(link) {
  setObjectName(roles::kTile);
  setFrameShape(QFrame::StyledPanel);

  portLabel_ = named(new QLabel(breakable(link), this), roles::kPortLabel);
  portLabel_->setWordWrap(true);
  portLabel_->setToolTip(link);
  portLabel_->setAccessibleName(link);  // read as written, without the breaks
  QFont bold = portLabel_->font();
  bold.setBold(true);
  portLabel_->setFont(bold);
  adapterLabel_ = named(new QLabel(this), roles::kAdapterLabel);
  serialLabel_ = named(new QLabel(this), roles::kSerialLabel);
  stateLabel_ = named(new QLabel(this), roles::kStateLabel);
  stateLabel_->setWordWrap(true);
  progressBar_ = named(new QProgressBar(this), roles::kProgressBar);
  progressBar_->setRange(0, 100);
  resultLabel_ = named(new QLabel(this), roles::kResultLabel);
  resultLabel_->setAlignment(Qt::AlignCenter);
  resultLabel_->setAutoFillBackground(true);
  QFont large = resultLabel_->font();
  // Large across the room, and larger still with a large system font.
  large.setPointSizeF(std::max(22.0, 2 * QFontInfo(large).pointSizeF()));
  large.setBold(true);
  resultLabel_->setFont(large);
  resultLabel_->setMinimumHeight(std::max(42, resultLabel_->fontMetrics().height()));
  detailsLabel_ = named(new QLabel(this), roles::kDetailsLabel);
  textLabel_ = named(new QLabel(this), roles::kTextLabel);
  textLabel_->setWordWrap(true);
  textLabel_->setFont(bold);
  noteLabel_ = named(new QLabel(this), roles::kNoteLabel);
  noteLabel_->setWordWrap(true);
  noteLabel_->setVisible(false);

  // Room for the longest texts from the start, so that every tile has one
  // height and a tile does not grow under the operator's eyes.
  const auto lines = [](QLabel* label, int n) { label->setMinimumHeight(n * label->fontMetrics().lineSpacing()); };
  lines(portLabel_, 2);
  lines(stateLabel_, 2);
  lines(detailsLabel_, 1);
  lines(textLabel_, 2);
  stateLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  textLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* identity = new QHBoxLayout;
  identity->addWidget(adapterLabel_, 1);
  identity->addWidget(serialLabel_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(3);
  layout->addWidget(portLabel_);
  layout->addLayout(identity);
  for (QWidget* w : std::initializer_list<QWidget*>{stateLabel_, progressBar_, resultLabel_, detailsLabel_, textLabel_,
                                                    noteLabel_}) {
    layout->addWidget(w);
  }
  progressBar_->setAccessibleName(windowText("Progress"));
  setFixedWidth(widthFor(layout));
  describe();
}

// The reserved lines, or as many as the text needs where a large font wraps
// it into more: the tile grows rather than cut the text.
void StationTile::fitLines(QLabel* label, int reserved) {
  const QMargins m = layout()->contentsMargins() + contentsMargins();
  const int room = width() - m.left() - m.right();
  label->setMinimumHeight(std::max(reserved * label->fontMetrics().lineSpacing(), label->heightForWidth(room)));
}

// As designed, or wider where the font needs it: the longest result word,
// a details line and the adapter beside the logger each fit on one line.
int StationTile::widthFor(const QLayout* layout) const {
  const QMargins m = layout->contentsMargins() + contentsMargins();
  const auto advance = [](const QLabel* label, const QString& text) {
    return label->fontMetrics().horizontalAdvance(text);
  };
  const int identity = advance(adapterLabel_, "Adapter: A10K3F7QX") + advance(serialLabel_, "Logger: 4100012345");
  const int widest = std::max({advance(resultLabel_, "UNPLUGGED"),
                               advance(detailsLabel_, "88.88 \u2192 88.88, 888.8 s, repeats 88"), identity});
  return std::max(kTileWidth, widest + m.left() + m.right() + 2 * layout->spacing());
}

void StationTile::describe() {
  const QString result = resultLabel_->text();
  setAccessibleName(link_ + ", " + (result.isEmpty() ? stateLabel_->text() : result));
  QStringList parts;
  for (const QLabel* label : {resultLabel_, detailsLabel_, textLabel_}) {
    if (!label->text().isEmpty()) parts << label->text();
  }
  setAccessibleDescription(parts.join(". "));
}

void StationTile::unitStarted(const station::UnitStart& unit) {
  adapterLabel_->setText(windowText("Adapter: %1").arg(unit.adapter.empty() ? QString("?") : q(unit.adapter)));
  serialLabel_->setText(windowText("Logger: %1").arg("?"));
  stateLabel_->setText(windowText("Plugged in"));
  progressBar_->setValue(0);
  resultLabel_->setText(QString());
  paint(resultLabel_, kWaitColour, Qt::black);
  detailsLabel_->clear();
  textLabel_->clear();
  noteLabel_->clear();
  noteLabel_->setVisible(false);
  describe();
}

void StationTile::setState(const QString& text) {
  stateLabel_->setText(text);
  fitLines(stateLabel_, 2);
  describe();
}

void StationTile::attemptStarted(int attempt, int maxRepeats) {
  if (attempt < 2) return;
  detailsLabel_->setText(maxRepeats < 0 ? windowText("Repeat %1").arg(attempt - 1)
                                        : windowText("Repeat %1 of %2").arg(attempt - 1).arg(maxRepeats));
}

void StationTile::setProgress(int percent) { progressBar_->setValue(percent); }

void StationTile::setTimeLeft(const std::optional<std::chrono::seconds>& left) {
  progressBar_->setFormat(left ? "%p%  " + shownText(session::timeLeftText(*left)) : QString("%p%"));
  // The percentage is the bar's value; the time left is told as its description.
  progressBar_->setAccessibleDescription(left ? shownText(session::timeLeftText(*left)) : QString());
}

void StationTile::setSerial(std::uint32_t serialNumber) {
  if (serialNumber != 0) serialLabel_->setText(windowText("Logger: %1").arg(serialNumber));
}

void StationTile::showResult(const station::UnitResult& r) {
  setSerial(r.serialNumber);
  resultLabel_->setText(windowText(station::resultWord(r.kind)));
  const bool verdict = r.kind == station::ResultKind::Pass || r.kind == station::ResultKind::Fail;
  paint(resultLabel_, r.pass ? kPassColour : verdict ? kFailColour : kNoVerdictColour, Qt::white);
  detailsLabel_->setText(windowText("%1 \u2192 %2, %3 s, repeats %4")
                             .arg(q(r.versionBefore), q(r.imageVersion))
                             .arg(static_cast<double>(r.duration.count()) / 1000.0, 0, 'f', 1)
                             .arg(r.repeats));
  QString text = r.pass ? QString() : shownText(r.text);
  if (r.leftInBootloader) text += QString("\n") + windowText(engine::kLeftInBootloader);
  textLabel_->setText(text);
  fitLines(textLabel_, 2);
  if (r.pass) progressBar_->setValue(100);
  describe();
}

void StationTile::addNote(const QString& text) {
  noteLabel_->setText(noteLabel_->text().isEmpty() ? text : noteLabel_->text() + "\n" + text);
  fitLines(noteLabel_, 1);
  noteLabel_->setVisible(true);
}

void StationTile::portFreed() { setState(windowText("Unplugged: ready for the next logger")); }

// ---- The window -----------------------------------------------------------------

// The window offers the built-in images only.
QString StationWindow::imagePolicy() { return q(station::imagePolicy({})); }

StationWindow::StationWindow(QWidget* parent, StationWindowSetup setup)
    : QWidget(parent, Qt::Window), setup_(std::move(setup)), target_(std::make_shared<StationTarget>(this)) {
  setObjectName(roles::kWindow);
  installAccessibility();
  setWindowTitle(windowText("Production station"));

  noticeLabel_ = named(new QLabel(windowText("Every logger plugged in is updated; its measurements are erased."), this),
                       roles::kNoticeLabel);
  QFont noticeFont = noticeLabel_->font();
  noticeFont.setBold(true);
  noticeFont.setPointSize(noticeFont.pointSize() + 2);
  noticeLabel_->setFont(noticeFont);
  watchingLabel_ = named(new QLabel(this), roles::kWatchingLabel);
  watchingLabel_->setWordWrap(true);
  passedLabel_ = named(new QLabel(this), roles::kPassedLabel);
  failedLabel_ = named(new QLabel(this), roles::kFailedLabel);
  totalLabel_ = named(new QLabel(this), roles::kTotalLabel);
  otherLabel_ = named(new QLabel(this), roles::kOtherResultsLabel);
  for (QLabel* counter : {passedLabel_, failedLabel_, totalLabel_}) {
    QFont f = counter->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    counter->setFont(f);
  }
  stoppedLabel_ = named(new QLabel(this), roles::kStoppedLabel);
  stoppedLabel_->setVisible(false);
  // Each unit's result in words, for whoever cannot see the tiles' colours.
  lastResultLabel_ = named(new QLabel(this), roles::kLastResultLabel);
  lastResultLabel_->setAccessibleName(windowText("Last result"));

  // The tiles keep their own height, in rows from the top left; the room
  // below them stays empty.
  tileArea_ = new QWidget;
  auto* area = new QVBoxLayout(tileArea_);
  tileGrid_ = new QGridLayout;
  tileGrid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  area->addLayout(tileGrid_);
  area->addStretch(1);
  // Everything scrolls together where the screen is too small for it (a
  // large font, a scaled screen); the window never grows past the screen.
  auto* content = new QWidget;
  scroller_ = named(new QScrollArea(this), roles::kTileScroller);
  scroller_->setWidget(content);
  scroller_->setWidgetResizable(true);
  scroller_->setFrameShape(QFrame::NoFrame);

  closeButton_ = named(new QPushButton(windowText("Stop station and close")), roles::kCloseButton);
  connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });

  auto* counters = new QHBoxLayout;
  counters->addWidget(passedLabel_);
  counters->addSpacing(24);
  counters->addWidget(failedLabel_);
  counters->addSpacing(24);
  counters->addWidget(totalLabel_);
  counters->addSpacing(24);
  counters->addWidget(otherLabel_);
  counters->addStretch(1);
  counters->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(content);
  layout->addWidget(noticeLabel_);
  layout->addWidget(watchingLabel_);
  layout->addWidget(settingsRow());
  layout->addLayout(counters);
  layout->addWidget(lastResultLabel_);
  layout->addWidget(stoppedLabel_);
  layout->addWidget(tileArea_, 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroller_);
  fitScreen(QSize(kTileColumns * (kTileWidth + kTileSpacing) + 48, kWindowHeight));

  history_ = std::make_unique<WindowHistory>(setup_.historyPath, "station");
  counters->insertWidget(counters->count() - 1, centralStatusLabel(content, *history_));  // before Close
  station::StationSetup s;
  station::StationLinks links = station::stationLinks(setup_.watchDir);
  const std::filesystem::path watchDir = links.watchDir;
  s.watchDir = std::move(links.watchDir);
  s.links = std::move(links.links);
  s.options = setup_.options;
  s.options.readInfoOnly = false;
  s.imagePolicy = imagePolicy().toStdString();
  s.sleeper = setup_.sleeper;
  // Each update is recorded with the operator named when it starts.
  s.recorders = [this] {
    const std::string name = operatorEdit_->text().trimmed().toStdString();
    if (name.empty()) return history_->recorder();
    std::unique_ptr<WindowHistory>& named = operatorHistories_[name];
    if (!named) named = std::make_unique<WindowHistory>(setup_.historyPath, "station", name);
    return named->recorder();
  };
  s.maxRepeats = repeatsBox_->value();
  s.options.skipCurrent = skipCurrentBox_->isChecked();
  s.explain = diagnostics::explainOnThisSystem;
  s.sink = target_;
  station::StationView& view = *this;
  station_ = std::make_unique<station::Station>(std::move(s), view);
  countersChanged(station_->counters());

  deadline_ = new QTimer(this);
  deadline_->setSingleShot(true);
  connect(deadline_, &QTimer::timeout, this, [this] {
    station_->timePassed();
    scheduleDeadline();
  });

  // Asked once the window is up; the loggers already plugged in are taken
  // after the answer.
  QTimer::singleShot(0, this, [this, watchDir] {
    if (setup_.askFirst && !ask(station::startQuestion())) {
      close();
      return;
    }
    started_ = true;
    station_->begin();
    watcher_ = std::make_unique<ports::LinkWatcher>(watchDir);
    if (watcher_->fd() >= 0) {
      notifier_ = new QSocketNotifier(watcher_->fd(), QSocketNotifier::Read, this);
      connect(notifier_, &QSocketNotifier::activated, this, [this] { linksChanged(); });
    }
    linksChanged();
  });
}

// What the operator may change while the station runs; each change holds
// for the loggers plugged in after it.
QWidget* StationWindow::settingsRow() {
  auto* row = new QWidget;
  operatorEdit_ = named(new QLineEdit(row), roles::kOperatorEdit);
  operatorEdit_->setPlaceholderText(windowText("login name"));
  operatorEdit_->setToolTip(windowText("Recorded in the update history with each logger's update"));
  resultsEdit_ = named(new QLineEdit(row), roles::kResultsCsvEdit);
  resultsEdit_->setPlaceholderText(windowText("none"));
  resultsEdit_->setToolTip(
      windowText("One CSV record per logger is added to this file as its result comes; an existing file is "
                 "added to, never emptied"));
  resultsLabel_ = named(new QLabel(row), roles::kResultsCsvLabel);
  repeatsBox_ = named(new QSpinBox(row), roles::kMaxRepeatsBox);
  repeatsBox_->setRange(0, 99);
  repeatsBox_->setValue(station::kStationMaxRepeats);
  repeatsBox_->setToolTip(windowText("A failed update is repeated at most this many times; then the logger is FAIL"));
  skipCurrentBox_ =
      named(new QCheckBox(windowText("Leave loggers already current as they are"), row), roles::kSkipCurrentBox);
  skipCurrentBox_->setToolTip(
      windowText("A logger that already runs the newest image for its class is not erased (PASS \"already "
                 "current\"). Loggers plugged in before the station started are always left so."));
  connect(resultsEdit_, &QLineEdit::editingFinished, this, [this] { resultsFileChanged(); });
  connect(repeatsBox_, &QSpinBox::valueChanged, this, [this](int value) { station_->setMaxRepeats(value); });
  connect(skipCurrentBox_, &QCheckBox::toggled, this, [this](bool on) { station_->setSkipCurrent(on); });
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // Each caption names its box for a screen reader.
  const auto caption = [row](const char* text, QWidget* buddy) {
    auto* label = new QLabel(windowText(text), row);
    label->setBuddy(buddy);
    return label;
  };
  layout->addWidget(caption("Operator:", operatorEdit_));
  layout->addWidget(operatorEdit_, 1);
  layout->addSpacing(12);
  layout->addWidget(caption("Results CSV:", resultsEdit_));
  layout->addWidget(resultsEdit_, 2);
  layout->addWidget(resultsLabel_);
  layout->addSpacing(12);
  layout->addWidget(caption("Repeats per logger:", repeatsBox_));
  layout->addWidget(repeatsBox_);
  layout->addSpacing(12);
  layout->addWidget(skipCurrentBox_);
  return row;
}

// A file that cannot be written is said at once, and no result is lost for
// it: each stays in its tile and in the update history.
void StationWindow::resultsFileChanged() {
  const QString path = resultsEdit_->text().trimmed();
  if (results_ && path == QString::fromStdString(results_->path().string())) return;
  results_.reset();
  if (path.isEmpty()) {
    resultsLabel_->clear();
    return;
  }
  std::string error;
  results_ = station::ResultsCsv::open(std::filesystem::path(path.toStdString()), error);
  resultsLabel_->setText(results_ ? windowText("written") : windowText("cannot be written: %1").arg(q(error)));
}

bool StationWindow::ask(const session::Question& question) {
  return askConfirmation(this, ui_model::stationConfirmation(question));
}

StationWindow::~StationWindow() {
  // The notifier must stop watching the descriptor before the watcher closes it.
  delete notifier_;
  notifier_ = nullptr;
  target_->detach();
  // A window torn down without closing (its parent went first): the runs
  // are cancelled and the station waits for their threads as it goes.
  if (station_->running()) station_->abandon();
}

void StationWindow::linksChanged() {
  if (!watcher_) return;
  station_->linksChanged(watcher_->changes());
  scheduleDeadline();
}

void StationWindow::scheduleDeadline() {
  const auto next = station_->nextDeadline();
  if (!next) {
    deadline_->stop();
    return;
  }
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - station::Clock::now());
  deadline_->start(std::max(wait, std::chrono::milliseconds(0)));
}

bool StationWindow::event(QEvent* e) {
  if (e->type() != StationEvent::type()) return QWidget::event(e);
  const auto* posted = static_cast<StationEvent*>(e);
  station_->unitEvent(posted->unit(), posted->event());
  scheduleDeadline();
  return true;
}

void StationWindow::closeEvent(QCloseEvent* e) {
  if (closing_) {
    // Asked again while the first close waits for the runs: that one ends it.
    e->ignore();
    return;
  }
  // A logger stopped in the middle of its update stays in its bootloader.
  if (station_->running() && !ask(station::stopQuestion())) {
    e->ignore();
    return;
  }
  // Every run stops at its next exchange attempt; the window keeps handling
  // their events meanwhile, so that each ends in the history as it ended,
  // and waits for their ports to be released before it goes.
  closing_ = true;
  closeButton_->setEnabled(false);
  station_->stop();
  QElapsedTimer waited;
  waited.start();
  while (station_->running() && waited.elapsed() < session::kCloseWait.count()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    if (station_->running()) station_->waitForRuns(std::chrono::milliseconds(20));
  }
  target_->detach();
  if (station_->running()) station_->abandon();
  e->accept();
}

StationTile* StationWindow::tile(const QString& link) const {
  const auto found = tiles_.find(link);
  return found == tiles_.end() ? nullptr : found->second;
}

void StationWindow::unitTile(int unit, const std::function<void(StationTile&)>& draw) {
  const auto found = unitTiles_.find(unit);
  if (found != unitTiles_.end()) draw(*found->second);
}

// ---- What the station draws ------------------------------------------------------

void StationWindow::stationStarted(const station::StationStart& start) {
  const QString atStart = start.keepCurrentAtStart ? windowText(
                                                         " Loggers plugged in before the start are left as they are "
                                                         "when they already run the newest image for their class.")
                                                   : QString();
  watchingLabel_->setText(
      windowText("Watching %1 (%2). Images: %3.%4 A port is taken again after its logger was unplugged "
                 "and the next one plugged in. Closing this window stops every update.")
          .arg(QString::fromStdString(start.watchDir.string()), shownText(start.links), shownText(start.imagePolicy),
               atStart));
}

void StationWindow::unitStarted(const station::UnitStart& unit) {
  const QString link = q(unit.link);
  StationTile* t = tile(link);
  if (!t) {
    t = new StationTile(link, tileArea_);
    tiles_[link] = t;
    layOutTiles();
  }
  t->unitStarted(unit);
  unitTiles_[unit.unit] = t;
  unitRepeats_[unit.unit] = unit.maxRepeats;
}

void StationWindow::unitAttemptStarted(int unit, int attempt) {
  unitTile(unit, [&](StationTile& t) { t.attemptStarted(attempt, unitRepeats_[unit]); });
}

// In the order of the links' names, whatever order they were plugged in:
// the operator finds a port's tile where it was the last time. As many in
// a row as the window has room for, four at most.
void StationWindow::layOutTiles() {
  if (tiles_.empty()) return;
  const int tileWidth = tiles_.begin()->second->width() + kTileSpacing;
  const int room = scroller_->viewport()->width() - 2 * kTileSpacing;
  const int columns = std::clamp(room / tileWidth, 1, kTileColumns);
  int index = 0;
  for (const auto& [link, t] : tiles_) {
    tileGrid_->removeWidget(t);
    tileGrid_->addWidget(t, index / columns, index % columns);
    ++index;
  }
}

void StationWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layOutTiles();
}

// As designed, within the screen's free room less a margin for the frame.
void StationWindow::fitScreen(const QSize& designed) {
  const QScreen* shown = screen();
  if (!shown) {
    resize(designed);
    return;
  }
  const QRect free = shown->availableGeometry();
  resize(designed.boundedTo(free.size() - kFrameRoom));
  move(free.topLeft() + QPoint((free.width() - width()) / 2, (free.height() - height()) / 2));
}

void StationWindow::unitNote(int unit, const std::string& text) {
  unitTile(unit, [&](StationTile& t) { t.addNote(shownText(text)); });
}

void StationWindow::unitStatus(int unit, const std::string& text) {
  unitTile(unit, [&](StationTile& t) { t.setState(shownText(text)); });
}

void StationWindow::unitLineProgress(int unit, const session::LineProgress& progress) {
  unitTile(unit, [&](StationTile& t) { t.setTimeLeft(progress.timeLeft); });
}

void StationWindow::unitProgress(int unit, int percent) {
  unitTile(unit, [&](StationTile& t) { t.setProgress(percent); });
}

void StationWindow::unitIdentified(int unit, const engine::RunSummary& summary) {
  unitTile(unit, [&](StationTile& t) { t.setSerial(summary.serialNumber); });
}

void StationWindow::unitResult(const station::UnitResult& result) {
  unitTile(result.unit, [&](StationTile& t) { t.showResult(result); });
  unitRepeats_.erase(result.unit);
  if (results_ && !results_->append(result, std::chrono::system_clock::now())) {
    resultsLabel_->setText(
        windowText("cannot be written: this and later results are only in the tiles and the update history"));
    results_.reset();
  }
  // Heard across the room, for every result; not for the runs a closing
  // window stops itself.
  if (!closing_) {
    ++beeps_;
    QApplication::beep();
    announceResult(result);
  }
}

// The tile's port, its result word and, for a failure, why.
void StationWindow::announceResult(const station::UnitResult& result) {
  QString text = q(result.link) + " " + windowText(station::resultWord(result.kind));
  if (!result.pass && !result.text.empty()) text += ": " + shownText(result.text);
  lastResultLabel_->setText(windowText("Last result: %1").arg(text));
  announce(lastResultLabel_, text);
}

void StationWindow::countersChanged(const station::Counters& c) {
  passedLabel_->setText(windowText("Passed: %1").arg(c.passed));
  failedLabel_->setText(windowText("Failed: %1").arg(c.failed));
  totalLabel_->setText(windowText("Total: %1").arg(c.total()));
  // Results that are no verdict on a logger, named once they occur.
  QStringList other;
  if (c.unplugged != 0) other << windowText("Unplugged: %1").arg(c.unplugged);
  if (c.stopped != 0) other << windowText("Stopped: %1").arg(c.stopped);
  if (c.busyElsewhere != 0) other << windowText("Busy elsewhere: %1").arg(c.busyElsewhere);
  if (c.leftInBootloader != 0) other << windowText("Left in bootloader: %1").arg(c.leftInBootloader);
  otherLabel_->setText(other.join("   "));
}

void StationWindow::unitGone(int unit) {
  unitTile(unit, [](StationTile& t) { t.portFreed(); });
  unitTiles_.erase(unit);
}

void StationWindow::stationStopped(const station::Counters& c) {
  const QString text = shownText(station::stationStoppedLine(c));
  stoppedLabel_->setText(text);
  stoppedLabel_->setVisible(true);
}

}  // namespace zorvik::ui
