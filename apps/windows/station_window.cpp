/*
 * Runs the update station in a top-level window owned by the main window. open asks for
 * confirmation when the setup requires it, then creates and centres the window, disables the owner
 * and starts a station::Station that reports back through this object as its StationView. Events
 * from the units' runs arrive as posted kStationEventMessage messages and are handed to the
 * station in handle. Two timers keep it going: one polls the serial ports, the other fires at the
 * station's next deadline. Closing stops the station first and destroys the window only once the
 * stop completes, and detach resets every per-run member so that open can start afresh.
 */
#include "apps/windows/station_window.h"

#include <commctrl.h>
#include <dbt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "apps/windows/accessible_names.h"
#include "apps/windows/confirm_dialog.h"
#include "apps/windows/control_ids.h"
#include "diagnostics/doctor.h"
#include "engine/logger_state_texts.h"
#include "ports/port_lister.h"
#include "station/station_policy.h"
#include "text/utf8_path.h"

namespace zorvik::win {

namespace {

// These are unscaled units; this size, every Bounds and the tile constants below pass through
// scale_ before they reach a window.
constexpr int kClientWidth = 640;
constexpr int kClientHeight = 526;
constexpr int kFontPoints = 8;
constexpr int kResultPoints = 14;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The fields are x, y, width and height, in the order the make lambdas read them.
constexpr Bounds kNotice{10, 8, 620, 42};  // three lines: what it does, what it watches, the images
constexpr Bounds kCounters{10, 56, 620, 16};
constexpr Bounds kResultsLabel{10, 81, 80, 14};
constexpr Bounds kResultsFile{95, 78, 535, 21};
constexpr Bounds kCloseButton{540, 490, 90, 28};
// The tiles: three in a row, from below the results file on.
constexpr int kTileLeft = 10;
// The first tile row begins just under the results file box, which ends at 78 + 21 = 99.
constexpr int kTileTop = 108;
constexpr int kTileWidth = 200;
constexpr int kTileHeight = 118;
constexpr int kTileGap = 10;
// A tile's slot follows from its index: index 4 lands in column 1, row 1, at x = 10 + 210 = 220
// and y = 108 + 128 = 236.
constexpr int kTilesPerRow = 3;

// Posted by the units' runs: wParam the unit, lParam a heap copy of the event.
constexpr UINT kStationEventMessage = WM_APP + 20;
// Posted to itself once the station has stopped while the window closes.
constexpr UINT kStoppedMessage = WM_APP + 21;
// Both timers share the window, and handle's WM_TIMER case tells them apart by these ids.
constexpr UINT_PTR kDeadlineTimer = 1;
constexpr UINT_PTR kPortTimer = 2;
// Windows announces a new COM port to top-level windows, but Wine does not
// for the ports its prefix links make: the list is read once a second too.
constexpr UINT kPortLookMs = 1000;

// The units' events reach the window as posted messages, in posting order.
class StationEventSink final : public station::StationSink {
 public:
  explicit StationEventSink(std::shared_ptr<EventTarget> target) : target_(std::move(target)) {}
  // The catch keeps an exception from leaving this noexcept function, which would end the program.
  void post(int unit, engine::RunEvent event) noexcept override {
    try {
      target_->post(kStationEventMessage, static_cast<WPARAM>(unit),
                    std::make_unique<engine::RunEvent>(std::move(event)));
    } catch (...) {
      // Out of memory for one event: nothing sensible is left to tell anyone.
    }
  }

 private:
  std::shared_ptr<EventTarget> target_;
};

// The optional parts appear only when non-zero; for example, 3 passed with 1 already current gives
// "Passed 3 (already current 1)    Failed 0 ...".
std::string countersText(const station::Counters& c) {
  std::string text = "Passed " + std::to_string(c.passed);
  if (c.alreadyCurrent != 0) text += " (already current " + std::to_string(c.alreadyCurrent) + ")";
  text += "    Failed " + std::to_string(c.failed) + "    Unplugged " + std::to_string(c.unplugged) + "    Stopped " +
          std::to_string(c.stopped) + "    Total " + std::to_string(c.total());
  if (c.leftInBootloader != 0)
    text += "    " + std::string(engine::kLeftInBootloader) + " " + std::to_string(c.leftInBootloader);
  if (c.busyElsewhere != 0) text += "    Skipped (busy elsewhere) " + std::to_string(c.busyElsewhere);
  return text;
}

std::string seconds(std::chrono::milliseconds duration) {
  char text[32];
  // For example, 12345 ms becomes "12.3 s"; 32 characters leave ample room for any count.
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(duration.count()) / 1000.0);
  return text;
}

void setText(HWND control, const std::string& text) { SetWindowTextW(control, widen(text).c_str()); }

// Line breaks shown in a tile are pauses when read out.
std::string spoken(std::string text) {
  // The search resumes at the replaced spot, which is safe because ". " has the same length and
  // cannot form "\r\n"; "a\r\nb" becomes "a. b".
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.replace(at, 2, ". ");
  return text;
}

}  // namespace

// One tile is created per link, not per unit, and kept for the window's life. maxRepeats stays -1
// when no limit is known, and then the repeat line leaves out its "of N" part.
struct StationWindow::Tile {
  HWND frame = nullptr;
  HWND details = nullptr;
  HWND state = nullptr;
  HWND progress = nullptr;
  HWND result = nullptr;
  HWND text = nullptr;
  std::string link;
  std::string adapter;
  int maxRepeats = -1;
};

StationWindow::StationWindow(HINSTANCE instance, HWND owner, const Scale& scale, StationWindowSetup setup)
    : instance_(instance),
      owner_(owner),
      scale_(scale),
      font_(makeFont(L"Microsoft Sans Serif", pointsToPixels(kFontPoints), scale)),
      resultFont_(makeFont(L"Arial Black", pointsToPixels(kResultPoints), scale)),
      setup_(std::move(setup)) {
  registerWindowClass(instance, {kStationWindowClass, ownedWindowProcedure<StationWindow>});
}

StationWindow::~StationWindow() {
  if (window_) DestroyWindow(window_);
}

// A second call only brings the running window forward. The method returns false when the user
// declines or the window cannot be created.
bool StationWindow::open() {
  if (window_) {
    SetForegroundWindow(window_);
    return true;
  }
  if (setup_.askFirst && !confirm(owner_, ui_model::stationConfirmation(station::startQuestion()))) return false;
  CreateWindowExW(0, kStationWindowClass, kStationCaption, kStyle, CW_USEDEFAULT, CW_USEDEFAULT, scale_(kClientWidth),
                  scale_(kClientHeight), owner_, nullptr, instance_, this);
  // The check reads window_ rather than the handle CreateWindowExW returns.
  if (!window_) return false;
  // Centred in the work area, over the main window.
  const SIZE outer = outerSizeFor(window_, scale_(kClientWidth), scale_(kClientHeight), false);
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  // The clamp keeps the top-left corner inside the work area when the window is larger: with an
  // area from 0 to 800 and an outer width of 900, (800 - 900) / 2 = -50 becomes 0.
  const int left = std::max<int>(area.left, area.left + (area.right - area.left - outer.cx) / 2);
  const int top = std::max<int>(area.top, area.top + (area.bottom - area.top - outer.cy) / 2);
  SetWindowPos(window_, nullptr, left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  createControls();
  // The main window takes no input while the station runs: both could
  // reach for the same port.
  EnableWindow(owner_, FALSE);
  ShowWindow(window_, SW_SHOWNORMAL);
  // The station starts only once the window and its controls exist, since its first callbacks
  // write into them.
  start();
  return true;
}

void StationWindow::createControls() {
  // Adds WS_CHILD and WS_VISIBLE, scales the bounds and sets the window font, so each call below
  // names only what differs.
  const auto make = [this](int id, const wchar_t* cls, const wchar_t* text, DWORD style, Bounds b, DWORD ex = 0) {
    const HWND control = createControl(window_, id, cls, text, WS_CHILD | WS_VISIBLE | style,
                                       {scale_(b.x), scale_(b.y), scale_(b.width), scale_(b.height)}, ex);
    setFont(control, font_.get());
    return control;
  };
  make(kIdStationNotice, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kNotice);
  make(kIdStationCounters, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kCounters);
  make(kIdStationResultsLabel, L"STATIC", L"Results file:", SS_LEFT, kResultsLabel);
  // The box stays editable while the station runs; openResultsFile reads it again at every result.
  make(kIdStationResultsFile, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kResultsFile, WS_EX_CLIENTEDGE);
  make(kIdStationClose, L"BUTTON", L"Close", WS_TABSTOP | BS_PUSHBUTTON, kCloseButton);
}

void StationWindow::start() {
  target_ = std::make_shared<EventTarget>(window_);
  const station::StationLinks links = station::comPorts(setup_.allPorts);
  station::StationSetup setup;
  setup.watchDir = links.watchDir;
  setup.links = links.links;
  setup.options = setup_.options;
  setup.imagePolicy = station::imagePolicy({});
  // This captures this object, so the station must be gone before the window object is; detach
  // resets station_.
  setup.recorders = [this] { return history_.make(); };
  setup.explain = diagnostics::explainOnThisSystem;
  setup.sink = std::make_shared<StationEventSink>(target_);
  station_ = std::make_unique<station::Station>(std::move(setup), static_cast<station::StationView&>(*this));
  // The first look before the station says it has begun: a logger plugged
  // in after that is not one found at the start.
  auto first = ports_.next(ports::listSerialPorts());
  // With allPorts, the ports present at the start are dropped, so only ports that appear later
  // count as loggers.
  if (setup_.allPorts) first.clear();  // the machine's own ports are no loggers
  station_->begin();
  station_->linksChanged(first);
  SetTimer(window_, kPortTimer, kPortLookMs, nullptr);
  scheduleDeadline();
}

void StationWindow::readPorts() {
  // Once the station is stopping, newly found ports are no longer passed on, so no new unit can
  // start.
  if (!station_ || station_->stopping()) return;
  const auto changes = ports_.next(ports::listSerialPorts());
  if (!changes.empty()) station_->linksChanged(changes);
  scheduleDeadline();
}

void StationWindow::scheduleDeadline() {
  if (!window_ || !station_) return;
  const auto due = station_->nextDeadline();
  if (!due) {
    KillTimer(window_, kDeadlineTimer);
    return;
  }
  // For example, a deadline 250 ms away sets the timer to 251 ms. An overdue one gets 1 ms, so the
  // timer never fires early and never gets a zero delay.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - station::Clock::now()).count();
  SetTimer(window_, kDeadlineTimer, static_cast<UINT>(std::max<long long>(left, 0) + 1), nullptr);
}

void StationWindow::closeClicked() {
  // Repeated clicks while the stop is under way are ignored.
  if (closing_) return;
  // The question is asked only while units are running; declining leaves everything as it was.
  if (station_ && station_->running() && !confirm(window_, ui_model::stationConfirmation(station::stopQuestion())))
    return;
  closing_ = true;
  // No station, or one already finished: there is nothing to wait for.
  if (!station_ || station_->finished()) {
    DestroyWindow(window_);
    return;
  }
  // Every run ends at its next exchange; the window goes once the last has
  // (stationStopped).
  station_->stop();
}

void StationWindow::unitArrived(int unit, LPARAM lParam) {
  // Ownership of the heap copy is taken before any early return, so the event is freed even when
  // the station is already gone.
  const std::unique_ptr<engine::RunEvent> event = takeRunEvent(lParam);
  if (!station_ || !event) return;
  station_->unitEvent(unit, *event);
  scheduleDeadline();
}

void StationWindow::detach() {
  if (target_) target_->detach();
  // The runs still under way are told to end; their events go nowhere.
  if (station_ && !station_->finished()) station_->abandon();
  station_.reset();
  unitTiles_.clear();
  tiles_.clear();
  results_.reset();
  resultsPath_.clear();
  resultsLost_ = false;
  ports_ = ports::PortListChanges();
  closing_ = false;
  // A null window_ makes the next open create a new window instead of raising this one.
  window_ = nullptr;
  EnableWindow(owner_, TRUE);
  SetForegroundWindow(owner_);
}

LRESULT StationWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kStationEventMessage:
      unitArrived(static_cast<int>(wParam), lParam);
      return 0;
    case kStoppedMessage:
      // A stop that was not started by closing only shows up in the counters line.
      if (closing_) DestroyWindow(window_);
      return 0;
    case WM_TIMER:
      if (wParam == kPortTimer) {
        readPorts();
      } else if (wParam == kDeadlineTimer && station_) {
        // The timer is used as a one-shot: it is killed here and set again from the station's new
        // next deadline.
        KillTimer(window_, kDeadlineTimer);
        station_->timePassed();
        scheduleDeadline();
      }
      return 0;
    case WM_DEVICECHANGE:
      // Only arrivals and removals trigger a read; other device notifications are acknowledged
      // without one.
      if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) readPorts();
      return TRUE;
    case WM_COMMAND:
      // IDCANCEL (Esc) goes through the same path, and the same question, as the Close button.
      if (LOWORD(wParam) == kIdStationClose || LOWORD(wParam) == IDCANCEL) closeClicked();
      return 0;
    case WM_CLOSE:
      closeClicked();
      return 0;
    case WM_DESTROY:
      KillTimer(window_, kPortTimer);
      KillTimer(window_, kDeadlineTimer);
      // Events already queued when the window goes are discarded, so the heap copies they own are
      // not left behind.
      discardPosted<engine::RunEvent>(window_, kStationEventMessage);
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

// Tiles are keyed by link name, so a logger plugged into a link seen before reuses its tile and
// that tile's control ids.
StationWindow::Tile& StationWindow::tileFor(const std::string& link) {
  if (const auto found = tiles_.find(link); found != tiles_.end()) return *found->second;
  const int index = static_cast<int>(tiles_.size());
  const int x = kTileLeft + (index % kTilesPerRow) * (kTileWidth + kTileGap);
  const int y = kTileTop + (index / kTilesPerRow) * (kTileHeight + kTileGap);
  // Each tile gets its own block of kStationTileIds control ids, and each part's id is the block's
  // base plus the part's offset.
  const int base = kIdStationTiles + index * kStationTileIds;
  const auto make = [&](int part, const wchar_t* cls, DWORD style, Bounds b, HFONT font) {
    const HWND control = createControl(window_, base + part, cls, L"", WS_CHILD | WS_VISIBLE | style,
                                       {scale_(x + b.x), scale_(y + b.y), scale_(b.width), scale_(b.height)});
    setFont(control, font);
    return control;
  };
  auto tile = std::make_unique<Tile>();
  tile->frame = make(kTileFrame, L"BUTTON", BS_GROUPBOX, {0, 0, kTileWidth, kTileHeight}, font_.get());
  tile->link = link;
  setText(tile->frame, link);
  // Part bounds are relative to the tile's top-left corner, then scaled with it.
  tile->details = make(kTileDetails, L"STATIC", SS_LEFT | SS_NOPREFIX, {8, 18, 184, 14}, font_.get());
  tile->state = make(kTileState, L"STATIC", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, {8, 34, 184, 14}, font_.get());
  tile->progress = make(kTileProgress, PROGRESS_CLASSW, 0, {8, 51, 184, 12}, font_.get());
  tile->result = make(kTileResult, L"STATIC", SS_LEFT | SS_NOPREFIX, {8, 66, 184, 24}, resultFont_.get());
  tile->text = make(kTileText, L"STATIC", SS_LEFT | SS_NOPREFIX, {8, 90, 184, 26}, font_.get());
  // The map owns the tile through a unique_ptr, so the raw pointers in unitTiles_ stay valid as
  // more tiles are added.
  return *tiles_.emplace(link, std::move(tile)).first->second;
}

// Valid only for a unit that unitStarted has recorded and unitGone has not yet removed.
StationWindow::Tile& StationWindow::tileOf(int unit) { return *unitTiles_.at(unit); }

// The file typed in is opened at the next result, and again whenever the
// text changed since.
void StationWindow::openResultsFile() {
  const std::string path = narrow(windowText(GetDlgItem(window_, kIdStationResultsFile)));
  // Unchanged text keeps the open file as it is, and so does a failed state, so the failure notice
  // is not repeated.
  if (path == resultsPath_) return;
  resultsPath_ = path;
  results_.reset();
  resultsLost_ = false;
  // An empty box means no file at all; the results go to the update history only.
  if (path.empty()) return;
  std::string error;
  results_ = station::ResultsCsv::open(text::pathFromUtf8(path), error);
  if (!results_) {
    // Setting this keeps unitResult from replacing this notice with its own.
    resultsLost_ = true;
    setText(GetDlgItem(window_, kIdStationNotice), "The results file " + path + " cannot be written (" + error +
                                                       "): the results are in the update history only.");
  }
}

void StationWindow::stationStarted(const station::StationStart& start) {
  setText(GetDlgItem(window_, kIdStationNotice),
          "Every logger plugged in is updated; its measurements are erased.\r\nWatching the serial ports (" +
              start.links + "). Images: " + start.imagePolicy + ".");
  setText(GetDlgItem(window_, kIdStationCounters), countersText({}));
}

void StationWindow::unitStarted(const station::UnitStart& unit) {
  Tile& tile = tileFor(unit.link);
  // A new unit on a link takes over its tile from whichever unit used it before.
  unitTiles_[unit.unit] = &tile;
  tile.adapter = unit.adapter.empty() ? "?" : unit.adapter;
  tile.maxRepeats = unit.maxRepeats;
  setText(tile.details, "adapter " + tile.adapter + "   serial ?");
  setText(tile.state, "plugged in");
  SendMessageW(tile.progress, PBM_SETPOS, 0, 0);
  setText(tile.result, "");
  setText(tile.text, "");
  // The last unit's result leaves the tile with the new logger.
  describe(tile.frame, widen(tile.link + ", plugged in").c_str(), L"");
}

void StationWindow::unitAttemptStarted(int unit, int attempt) {
  // The first attempt is no repeat. Attempt 3 with a limit of 5 reads "repeat 2 of 5".
  if (attempt <= 1) return;
  Tile& tile = tileOf(unit);
  setText(tile.state, "repeat " + std::to_string(attempt - 1) +
                          (tile.maxRepeats < 0 ? std::string() : " of " + std::to_string(tile.maxRepeats)));
  SendMessageW(tile.progress, PBM_SETPOS, 0, 0);
}

void StationWindow::unitNote(int unit, const std::string& text) { setText(tileOf(unit).text, text); }

void StationWindow::unitStatus(int unit, const std::string& text) { setText(tileOf(unit).state, text); }

void StationWindow::unitProgress(int unit, int percent) {
  SendMessageW(tileOf(unit).progress, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void StationWindow::unitIdentified(int unit, const engine::RunSummary& summary) {
  // A serial number of 0 is treated as not yet known, and the line keeps its "?".
  if (summary.serialNumber == 0) return;
  Tile& tile = tileOf(unit);
  setText(tile.details, "adapter " + tile.adapter + "   serial " + std::to_string(summary.serialNumber));
}

void StationWindow::unitResult(const station::UnitResult& r) {
  Tile& tile = tileOf(r.unit);
  setText(tile.result, station::resultWord(r.kind));
  // Only a pass that actually updated shows the image and time, for example "image 2.1 in 12.3 s,
  // repeats 1"; other results show the station's own text.
  std::string text = r.pass && !r.alreadyCurrent ? "image " + r.imageVersion + " in " + seconds(r.duration) : r.text;
  if (r.repeats != 0) text += ", repeats " + std::to_string(r.repeats);
  if (r.leftInBootloader) text += std::string("\r\n") + engine::kLeftInBootloader;
  setText(tile.text, text);
  // Only a pass fills the bar; other results leave it where the run stopped.
  if (r.pass) SendMessageW(tile.progress, PBM_SETPOS, 100, 0);
  announceResult(tile, station::resultWord(r.kind), text);
  MessageBeep(r.kind == station::ResultKind::Fail ? MB_ICONHAND : MB_OK);
  // The file is opened here, at each result, so a path typed in takes effect at the next one.
  openResultsFile();
  // The append-failure notice is shown once, because resultsLost_ stays set until the path
  // changes.
  if (results_ && !results_->append(r, std::chrono::system_clock::now()) && !resultsLost_) {
    resultsLost_ = true;
    setText(GetDlgItem(window_, kIdStationNotice), "The results file " + resultsPath_ +
                                                       " cannot be written: this and later results are only in the "
                                                       "tiles and the update history.");
  }
}

// The colour and the beep say nothing to someone who cannot see the tile:
// its name and description carry the unit's result too, spoken as it comes.
void StationWindow::announceResult(const Tile& tile, const std::string& word, const std::string& text) {
  // The name becomes, for example, "COM3, Pass" and the description "Pass. " followed by the text,
  // with its line breaks read as pauses.
  announceChange(tile.frame, widen(tile.link + ", " + word).c_str(), widen(word + ". " + spoken(text)).c_str());
}

void StationWindow::countersChanged(const station::Counters& counters) {
  setText(GetDlgItem(window_, kIdStationCounters), countersText(counters));
}

void StationWindow::unitGone(int unit) {
  const auto found = unitTiles_.find(unit);
  // An unknown unit is ignored. Otherwise only the state line changes, and the tile keeps showing
  // the last result.
  if (found == unitTiles_.end()) return;
  setText(found->second->state, "port free for the next logger");
  unitTiles_.erase(found);
}

void StationWindow::stationStopped(const station::Counters& counters) {
  setText(GetDlgItem(window_, kIdStationCounters), "Station stopped.    " + countersText(counters));
  KillTimer(window_, kPortTimer);
  // Not from inside the station's own call.
  if (closing_) PostMessageW(window_, kStoppedMessage, 0, 0);
}

}  // namespace zorvik::win
