// The production station in the Windows window: after one question when it
// opens (outside service mode), every logger plugged in is updated, one tile
// per COM port (port, adapter and logger serial numbers, state, progress,
// and PASS or FAIL with its text), the counters and a results file. The
// station library keeps the units' bookkeeping; this window feeds it the
// ports that came and went and the runs' events on the GUI thread, and
// keeps its pauses on a timer. The COM ports are read again on each device
// notification and once a second besides: Wine sends no notification for
// the ports its prefix links make. Closing it while updates run asks first
// and stops every run; the window goes once they have ended.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "apps/windows/win_event_sink.h"
#include "apps/windows/win_util.h"
#include "engine/run_request.h"
#include "history/history_recorder.h"
#include "ports/port_list_changes.h"
#include "station/production_station.h"
#include "station/results_csv.h"

namespace zorvik::win {

struct StationWindowSetup {
  engine::RunOptions options;
  // Ask before the station takes any logger: every one plugged in loses its
  // measurements. Service mode starts without the question.
  bool askFirst = true;
  // Every COM port plugged in after the start, not only the loggers' adapters.
  bool allPorts = false;
};

class StationWindow final : private station::StationView {
 public:
  StationWindow(HINSTANCE instance, HWND owner, const Scale& scale, StationWindowSetup setup);
  ~StationWindow() override;
  StationWindow(const StationWindow&) = delete;
  StationWindow& operator=(const StationWindow&) = delete;

  // Opens the window and, once the question is answered yes, starts the
  // station; an open window is brought to the front. False: not started.
  bool open();
  bool isOpen() const { return window_ != nullptr; }

 private:
  friend LRESULT CALLBACK ownedWindowProcedure<StationWindow>(HWND, UINT, WPARAM, LPARAM);
  struct Tile;
  void attach(HWND window) { window_ = window; }
  void detach();
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void createControls();
  void start();
  void readPorts();
  void scheduleDeadline();
  void closeClicked();
  void unitArrived(int unit, LPARAM lParam);
  Tile& tileOf(int unit);
  void announceResult(const Tile& tile, const std::string& word, const std::string& text);
  Tile& tileFor(const std::string& link);
  void openResultsFile();

  // What the station tells the window to draw.
  void stationStarted(const station::StationStart& start) override;
  void unitStarted(const station::UnitStart& unit) override;
  void unitAttemptStarted(int unit, int attempt) override;
  void unitNote(int unit, const std::string& text) override;
  void unitStatus(int unit, const std::string& text) override;
  void unitProgress(int unit, int percent) override;
  void unitIdentified(int unit, const engine::RunSummary& summary) override;
  void unitResult(const station::UnitResult& result) override;
  void countersChanged(const station::Counters& counters) override;
  void unitGone(int unit) override;
  void stationStopped(const station::Counters& counters) override;

  HINSTANCE instance_;
  HWND owner_;
  Scale scale_;
  Font font_;
  Font resultFont_;
  StationWindowSetup setup_;
  HWND window_ = nullptr;

  history::HistoryRecorders history_{std::string(), "station"};
  std::shared_ptr<EventTarget> target_;
  std::unique_ptr<station::Station> station_;
  ports::PortListChanges ports_;
  std::unique_ptr<station::ResultsCsv> results_;
  std::string resultsPath_;  // the file results_ writes, as typed
  bool resultsLost_ = false;
  std::map<std::string, std::unique_ptr<Tile>> tiles_;  // by port: the order they are shown in
  std::map<int, Tile*> unitTiles_;
  bool closing_ = false;
};

}  // namespace zorvik::win
