// The desktop windows' behaviour around their updates, once, without any
// toolkit: a fake window that writes down everything it is told, driven step
// by step as a person and the window's event loop would drive it, with real
// runs against the simulated logger. Each scenario lists, per step, what the
// window was told in that step.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/event_queue.h"
#include "engine/event_texts.h"
#include "images/catalogue.h"
#include "link/serial_port.h"
#include "session/window_controller.h"
#include "tests/session/session_harness.h"

namespace zorvik::testing {
namespace {

namespace fs = std::filesystem;
using session::ChosenFile;
using session::WindowControls;

// The window as the controller sees it; every call becomes one line of `calls`.
class FakeWindow final : public session::WindowView {
 public:
  // Each call of the controller becomes one line here; a step is checked against the lines added
  // while it ran.
  std::vector<std::string> calls;
  // Each question takes the front answer; once the queue is empty every question is answered No.
  std::deque<bool> answers;                     // none left: "No"
  // Each file dialog takes the front entry; once empty the dialog counts as cancelled, as does a
  // nullopt entry.
  std::deque<std::optional<ChosenFile>> files;  // none left: the dialog is cancelled
  std::string port;
  bool readInfo = false;
  bool trace = false;
  // Called inside ask before the answer is taken, so work done here happens while the question is
  // still open.
  std::function<void()> duringQuestion;  // runs while a question is open
  // Requests to process run events later that the fixture's turn has not yet served; closesLater
  // counts requested closes in the same way.
  int eventsLater = 0;                   // asked for, not yet given
  int closesLater = 0;
  // Filled from the asking's thread through postTargetAnswer; the "answered" and "answer" steps
  // take from it.
  engine::EventQueue<session::TargetAnswer> targetAnswers;  // posted from the asking's thread

  void report(const std::string& text) override { calls.push_back("report: " + text); }
  void setStatus(const std::string& text) override { calls.push_back("status: " + text); }
  void setProgress(int percent) override { calls.push_back("progress: " + std::to_string(percent)); }
  // Records nothing, so line progress never shows among the calls.
  void setLineProgress(const session::LineProgress&) override {}
  void setTaskbarTitle(const std::string& title) override { calls.push_back("title: " + title); }
  void setCaption(const std::string& caption) override { calls.push_back("caption: " + caption); }
  // A warning icon for a fault the user has to mend, information otherwise.
  void showMessage(const std::string& text, session::MessageIcon icon) override {
    // The prefix tells the icon apart, for example "warning: ..." for a warning and "message: ..."
    // for information.
    calls.push_back((icon == session::MessageIcon::Warning ? "warning: " : "message: ") + text);
  }
  void beep() override { calls.push_back("beep"); }
  void clearReport() override { calls.push_back("clear report"); }

  // "controls:" and what can be used: each enabled control, each button shown.
  void showControls(const WindowControls& c) override {
    // For example, idle with all six controls enabled plus close gives kIdle, and a run with only
    // cancel and the busy cursor gives "controls: cancel busy".
    std::string line = "controls:";
    const std::pair<bool, const char*> parts[] = {
        {c.updateEnabled, " update"}, {c.fileEnabled, " file"},       {c.fileVersionEnabled, " fileVersion"},
        {c.portEnabled, " port"},     {c.stationEnabled, " station"}, {c.checkPortEnabled, " checkPort"},
        {c.cancelShown, " cancel"},   {c.closeShown, " close"},       {c.busyCursor, " busy"}};
    for (const auto& [on, name] : parts) line += on ? name : "";
    calls.push_back(line);
  }

  // No header means the built-in image only; the good test header gives "overview: file bootloader
  // 3/4 version 7/5".
  void showOverview(const std::optional<images::ImageHeader>& h) override {
    if (!h) {
      calls.push_back("overview: built-in only");
      return;
    }
    std::ostringstream line;
    line << "overview: file bootloader " << h->bootloader << "/" << h->bootloaderVersion << " version "
         << h->versionHigh << "/" << h->versionLow;
    calls.push_back(line.str());
  }

  bool ask(const session::Question& q) override {
    // The detail is added only when it is not empty; an empty second line still leaves " | ", as
    // kCancelQuestion ends.
    calls.push_back("ask: " + q.line1 + " | " + q.line2 + (q.detail.empty() ? "" : " | " + q.detail));
    if (duringQuestion) duringQuestion();
    // A queued false and an empty queue both answer No; the front entry is consumed either way.
    const bool yes = !answers.empty() && answers.front();
    if (!answers.empty()) answers.pop_front();
    return yes;
  }

  std::optional<ChosenFile> chooseFile() override {
    calls.push_back("choose file");
    if (files.empty()) return std::nullopt;
    std::optional<ChosenFile> file = files.front();
    files.pop_front();
    return file;
  }

  std::string portName() override { return port; }
  bool readInfoOnly() override { return readInfo; }
  bool traceChecked() override { return trace; }
  // Shown paths keep only the file name, so the expected texts name files as "shown:good.txt" and
  // so on.
  std::string pathText(const fs::path& path) override { return "shown:" + path.filename().string(); }

  void startPause(std::chrono::milliseconds pause) override {
    calls.push_back("pause: " + std::to_string(pause.count()));
  }
  void processEventsLater() override {
    calls.push_back("events later");
    ++eventsLater;
  }
  void closeLater() override {
    calls.push_back("close later");
    ++closesLater;
  }
  void keepPainting() override { calls.push_back("paint"); }
  void forgetRunEvents() override { calls.push_back("forget events"); }
  void postTargetAnswer(const session::TargetAnswer& answer) override { targetAnswers.push(answer); }
};

// The runs' fixed pauses: the first holds its run until released, the rest
// are over at once. A run held so cannot notice a cancel.
class HoldingSleeper final : public link::Sleeper {
 public:
  // The first call sets held_, wakes waitUntilHeld and blocks until release; every later call
  // returns at once because held_ is already set.
  void sleepMs(int) override {
    std::unique_lock lock(mutex_);
    if (held_) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  // Gives up after 20 seconds and returns false if no run reached a pause by then.
  bool waitUntilHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
  }
  // Also called by TearDown, so that a held run can end before the controller is destroyed.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

enum class Mode { Normal, MemoryFormat, Service, Files };
// Ready answers everything, Paced turns on the wire timing, SilentOnce leaves the first run's five
// identity queries unanswered, and Mute leaves 1000 of them unanswered.
enum class Logger { Ready, Paced, SilentOnce, Mute };
enum class File { Cancelled, Gone, GoodHeader, BrokenHeader, Image627 };

// An action name for perform and the calls that action should add to the window.
struct Step {
  std::string action;
  std::vector<std::string> calls;  // "$PORT" stands for the port; a final '*' matches any rest
  // With onlyThese the listed calls must be exactly the calls of the step; otherwise each listed
  // call must appear after the previous match, with other calls allowed between.
  bool onlyThese = true;           // false: these among others, in this order
};

// The defaults are service mode, a logger that answers, read-info checked and no trace.
struct Scenario {
  const char* name;
  Mode mode = Mode::Service;
  Logger logger = Logger::Ready;
  std::vector<bool> answers = {};
  std::vector<File> files = {};
  bool readInfo = true;
  bool trace = false;
  bool traceBlocked = false;     // the trace folder cannot be made
  int eventsDuringQuestion = 0;  // runs' events handed over while a question is open
  bool holdRun = false;          // HoldingSleeper instead of no pauses
  std::chrono::milliseconds closeWait = session::kCloseWait;
  // For example "/dev/zorvik-no-such-port" to fail the open, or " " for a blank port box.
  const char* port = nullptr;  // instead of the simulated logger's
  bool explain = false;        // the plain words of a failure's cause and fix
  std::vector<Step> steps = {};
};

// Lets gtest print a failing parameter as its scenario name instead of its bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// The controls when nothing runs: every control enabled and close shown; kRunning shows only
// cancel and the busy cursor.
const std::string kIdle = "controls: update file fileVersion port station checkPort close";
const std::string kRunning = "controls: cancel busy";
const std::string kStart = "report: Start at serial port \"$PORT\"";
const std::string kStartStatus = "status: Start at serial port \"$PORT\"";
const std::string kSaveQuestion = "ask: Do you save your measurements ? | Do you really continue without saving ?";
const std::string kCloseQuestion = "ask: The update is not finished! | Do you really close the program ?";
const std::string kCancelQuestion =
    "ask: Stop now? The logger is left without working firmware until it is updated again | ";
const std::string kNoFirmware =
    "The logger is left in its bootloader without working firmware: update it again (it is found in its bootloader "
    "and finished)";
// Read info leaves the logger in its bootloader, and says so under its text
// (no warning: it is what was asked).
const std::string kReadInfo =
    "message: Only read update info!\n\nThe logger is left in its bootloader; it does not measure until an update "
    "finishes it";
// Before the question: the logger is asked who it is, aside.
const std::string kAsking = "status: Asking the logger on $PORT who it is ...";
// While the logger is asked who it is, only file version and close stay usable, under the busy
// cursor.
const std::string kAskingControls = "controls: fileVersion close busy";
// The simulated logger as the question names it.
const std::string kNamed =
    " | $PORT: ZorvikB, serial number 100200, version 6.26 -> the newest image its hardware takes, at most 6.26";
const std::string kRepeat = "Repeat update because communication error!";
// What starting a run draws, after the report is cleared.
const std::vector<std::string> kRunStart = {kStart, kStartStatus, "progress: 0", kRunning};

// Joins two lists of calls, so a step can be written as a prefix plus kRunStart.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A trailing '*' makes `want` a prefix: "status: *" matches any status line, since rfind at
// position 0 only finds a match at the start; without '*' the texts must be equal.
bool matches(const std::string& want, const std::string& call) {
  if (!want.empty() && want.back() == '*') return call.rfind(want.substr(0, want.size() - 1), 0) == 0;
  return want == call;
}

class WindowControllerTest : public ::testing::TestWithParam<Scenario> {
 protected:
  // Builds a simulated logger per scenario, skips when no pseudo-terminal can be opened, then
  // fills the fake window and the controller's setup from the scenario.
  void SetUp() override {
    const Scenario& s = GetParam();
    sim::LoggerConfig config;
    config.wireTiming = s.logger == Logger::Paced;
    logger = std::make_unique<sim::SimulatedLogger>(config);
    if (!logger->start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
    if (s.logger == Logger::SilentOnce)
      logger->injectFault({sim::FaultKind::NoAnswer, sim::Request::IdentityQuery, 0, 5});
    if (s.logger == Logger::Mute) logger->injectFault({sim::FaultKind::NoAnswer, sim::Request::IdentityQuery, 0, 1000});
    // The process id keeps the scratch folder apart from other processes; removing it first starts
    // each scenario from an empty folder.
    scratch = fs::temp_directory_path() / ("zorvik-window-controller-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);

    view.port = s.port ? s.port : logger->devicePath();
    view.readInfo = s.readInfo;
    view.trace = s.trace;
    view.answers.assign(s.answers.begin(), s.answers.end());
    for (const File f : s.files) view.files.push_back(chosen(f));
    // The lambda copies n, so it does not depend on the scenario outliving SetUp.
    if (s.eventsDuringQuestion > 0) view.duringQuestion = [this, n = s.eventsDuringQuestion] { handOverHeld(n); };

    session::WindowSetup setup;
    setup.session.sink = sink;
    // The explanations have tests of their own; here only where they go.
    setup.session.explain = s.explain ? session::Explain(session::explainFailure) : nullptr;
    // Service and Files are both service modes; Files maps to ServiceWithFiles, Service to
    // Service, and Normal and MemoryFormat to the normal file mode.
    setup.options.serviceMode = s.mode == Mode::Service || s.mode == Mode::Files;
    setup.options.memoryFormat = s.mode == Mode::MemoryFormat;
    setup.options.fileMode = s.mode == Mode::Files       ? engine::FileMode::ServiceWithFiles
                             : setup.options.serviceMode ? engine::FileMode::Service
                                                         : engine::FileMode::Normal;
    if (s.holdRun) holder = std::make_shared<HoldingSleeper>();
    // The holder is kept as a shared pointer of its own type, so that the steps can wait for it
    // and release it.
    setup.sleeper = holder ? std::shared_ptr<link::Sleeper>(holder) : std::make_shared<link::NoPauses>();
    setup.traceDirectory = scratch / "traces";
    // A plain file stands where the trace folder's parent must be, so the folder cannot be
    // created.
    if (s.traceBlocked) {
      std::ofstream(scratch / "plain-file") << "x";
      setup.traceDirectory = scratch / "plain-file" / "traces";
    }
    setup.closeWait = s.closeWait;
    controller = std::make_unique<session::WindowController>(view, std::move(setup));
  }

  void TearDown() override {
    // Released before the controller is destroyed: a run held in its first pause would otherwise
    // never return, and the reset waits for it.
    if (holder) holder->release();
    controller.reset();  // waits for a run left behind
    if (!scratch.empty()) fs::remove_all(scratch);
  }

  // Writes the file into the scratch folder and reports whether it exists; Gone is never written,
  // so its existence flag is false, and Cancelled gives no file at all.
  std::optional<ChosenFile> chosen(File f) {
    const auto file = [this](const std::string& name, const std::string& text) {
      std::ofstream(scratch / name, std::ios::binary) << text;
      return ChosenFile{(scratch / name).string(), "shown:" + name, fs::exists(scratch / name)};
    };
    switch (f) {
      case File::Cancelled:
        return std::nullopt;
      case File::Gone:
        return ChosenFile{(scratch / "gone.txt").string(), "shown:gone.txt", false};
      case File::GoodHeader:
        return file("good.txt",
                    "bootloader=3\nbootloader version=4\nclass=26113\nversionH=7\nversionL=5\n"
                    "platform=24\nprint=53\ndate=01.02.2026 03:04:05\n:00000001FF\n");
      case File::BrokenHeader:  // the bootloader lines are read before the bad class line
        return file("broken.txt", "bootloader=2\nbootloader version=1\nclass=x\n");
      case File::Image627:
        return file("image.txt", image12As627());
    }
    return std::nullopt;
  }

  // Built-in image 12's records under a header of its own (version 6.27): the
  // texts tell whether the file or the built-in image went out.
  static std::string image12As627() {
    // Takes the built-in header's values except the low version, which becomes 27, so a report of
    // V6.27 shows that the file, not the built-in image, went out.
    const images::ImageHeader h = images::builtInHeader(12);
    std::ostringstream text;
    text << "bootloader=" << h.bootloader << "\nbootloader version=" << h.bootloaderVersion
         << "\nclass=" << h.deviceClass << "\nversionH=" << h.versionHigh << "\nversionL=27\nplatform=" << h.platform
         << "\nprint=" << h.print << "\ndate=" << h.date << "\n";
    const images::ImageSource builtIn;
    // Every line from 0 up to and including lastLine(12).
    for (int i = 0; i <= builtIn.lastLine(12); ++i) text << builtIn.line(12, i) << "\n";
    return text.str();
  }

  // While a question is open: the next `n` events of the run reach the
  // controller, which must draw none of them yet.
  void handOverHeld(int n) {
    // The calls drawn while the events are handed over are counted and recorded as one line, so a
    // scenario expects "during question: 0 drawn".
    const std::size_t before = view.calls.size();
    for (int i = 0; i < n; ++i) {
      auto event = sink->takeWithin(std::chrono::seconds(20));
      // Stops early when no event arrives within 20 seconds.
      if (!event) break;
      controller->runEventArrived(*event);
    }
    view.calls.push_back("during question: " + std::to_string(view.calls.size() - before) + " drawn");
  }

  // What the window's event loop does next: the "later" calls asked for,
  // then the next event of a run.
  void turn(std::chrono::milliseconds wait = std::chrono::milliseconds(100)) {
    // Serves the requested closes before the requested event processing; the loop runs until both
    // counts are zero, since serving one may request more, and then hands over at most one run
    // event.
    while (view.eventsLater > 0 || view.closesLater > 0) {
      if (view.closesLater > 0) {
        --view.closesLater;
        close();
      } else {
        --view.eventsLater;
        controller->processRunEvents();
      }
    }
    if (auto event = sink->takeWithin(wait)) controller->runEventArrived(*event);
  }

  void runUntil(const std::function<bool()>& done) {
    // Each check is followed by one turn; after 90 seconds the assertion below fails the step.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!done() && std::chrono::steady_clock::now() < deadline) turn();
    ASSERT_TRUE(done()) << "not within the time";
  }

  bool drewProgress(std::size_t from) const {
    for (std::size_t i = from; i < view.calls.size(); ++i) {
      // "progress: 0" is left out because the start of every run draws it; only a later value
      // shows that the run made progress.
      if (view.calls[i].rfind("progress: ", 0) == 0 && view.calls[i] != "progress: 0") return true;
    }
    return false;
  }

  // Records whether the controller let the window close, as "closed: yes" or "closed: no".
  void close() { view.calls.push_back(controller->closeRequested() ? "closed: yes" : "closed: no"); }

  void perform(const std::string& action) {
    // Where this step's calls begin; "run until progress" looks for progress only from here.
    const std::size_t from = view.calls.size();
    if (action == "show idle") controller->showIdle();
    else if (action == "update") controller->updateClicked();
    else if (action == "file") controller->fileClicked();
    else if (action == "file version") controller->fileVersionClicked();
    else if (action == "firmware") controller->firmwareClicked();
    else if (action == "cancel") controller->cancelClicked();
    else if (action == "check port") controller->portCheckStarted();
    else if (action == "check port done") controller->portCheckEnded();
    else if (action == "pause over") controller->pauseOver();
    else if (action == "close") {
      if (view.closesLater > 0) --view.closesLater;  // this is the close asked for
      close();
    } else if (action == "loop") turn(std::chrono::milliseconds(0));
    else if (action == "run until pause") runUntil([this] { return controller->pausing(); });
    else if (action == "run until progress") runUntil([this, from] { return drewProgress(from); });
    else if (action == "run to end") {
      runUntil([this] {
        // Every pause is ended as soon as it begins, and the run counts as finished only when the
        // update has ended and no requested event processing is left.
        if (controller->pausing()) controller->pauseOver();
        return !controller->running() && view.eventsLater == 0;
      });
    } else if (action == "drain") {
      while (auto event = sink->takeWithin(std::chrono::milliseconds(1500))) controller->runEventArrived(*event);
    } else if (action == "release run") holder->release();
    else if (action == "wait until held") view.calls.push_back(holder->waitUntilHeld() ? "run held" : "run not held");
    else if (action == "port free?") view.calls.push_back(controller->portFree() ? "port free: yes" : "port free: no");
    else if (action == "reopen port") {
      // Opens the port at the system level, which succeeds only after the run has let it go.
      link::PortHandle again = link::openSerialPort(logger->devicePath(), 9600);
      view.calls.push_back(again ? "port reopened: yes" : "port reopened: no");
      link::closeSerialPort(again);
    } else if (action == "logger") {
      view.calls.push_back("logger requests: " + std::to_string(logger->requests().size()));
    } else if (action == "logger state") {
      // Asked who it is, or written to (anything beyond the asking).
      int asked = 0;
      int written = 0;
      for (const sim::Request r : logger->requests()) {
        if (r == sim::Request::IdentityQuery) ++asked;
        else if (r != sim::Request::NullFrame && r != sim::Request::SerialQuery) ++written;
      }
      view.calls.push_back("logger: written " + std::to_string(written) + ", " +
                           (logger->mode() == sim::Mode::Application ? "application" : "bootloader") + ", asked " +
                           std::to_string(asked));
    } else if (action == "answered" || action == "answer") {
      // The asking's answer as the window's event loop hands it over; "answer"
      // also says how the asking ended.
      const auto answer = view.targetAnswers.takeWithin(std::chrono::seconds(20));
      if (!answer) {
        view.calls.push_back("no answer");
        return;
      }
      if (action == "answer") view.calls.push_back("answer: error " + std::to_string(answer->identity.error));
      controller->targetAnswered(*answer);
    } else if (action == "trace files") {
      const fs::path folder = scratch / "traces";
      std::size_t n = 0;
      // Counts the entries of the trace folder, or 0 when it was never made.
      if (fs::exists(folder)) n = static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
      view.calls.push_back("trace files: " + std::to_string(n));
    } else if (action.rfind("event ", 0) == 0) {
      // "event 1 42" becomes RunEvent{1, 42}: the first number is the code and the second the
      // value.
      std::istringstream words(action.substr(6));
      std::uint32_t code = 0;
      std::int32_t value = 0;
      words >> code >> value;
      controller->runEventArrived(engine::RunEvent{code, value});
    } else {
      FAIL() << "no step " << action;
    }
  }

  std::string withPort(std::string text) const {
    const std::string port = view.port;
    // Replaces every "$PORT" with the window's port text.
    for (std::size_t at; (at = text.find("$PORT")) != std::string::npos;) text.replace(at, 5, port);
    return text;
  }

  // The calls of one step against what it should have told the window.
  void expectCalls(const Step& step, const std::vector<std::string>& got) {
    // The step's calls are all shown in the failure trace, one per line.
    std::string told;
    for (const std::string& call : got) told += "\n    " + call;
    SCOPED_TRACE("the window was told:" + told);
    std::size_t at = 0;
    for (const std::string& raw : step.calls) {
      const std::string want = withPort(raw);
      // For example, listed {A, B} against calls {A, X, B}: with onlyThese the second position
      // fails on X, and the count check fails too; without onlyThese the scan skips X and both
      // match.
      if (step.onlyThese) {
        ASSERT_LT(at, got.size()) << "missing " << want;
        EXPECT_TRUE(matches(want, got[at])) << "call " << at << ": " << got[at] << "\n   wanted: " << want;
        ++at;
        continue;
      }
      while (at < got.size() && !matches(want, got[at])) ++at;
      ASSERT_LT(at, got.size()) << "missing, or out of order: " << want;
      ++at;
    }
    // Only exact steps reject extra calls after the last listed one.
    if (step.onlyThese) {
      EXPECT_EQ(at, got.size()) << "more calls than listed, from: " << (at < got.size() ? got[at] : "");
    }
  }

  FakeWindow view;
  std::shared_ptr<QueueSink> sink = std::make_shared<QueueSink>();
  std::shared_ptr<HoldingSleeper> holder;
  std::unique_ptr<sim::SimulatedLogger> logger;
  std::unique_ptr<session::WindowController> controller;
  fs::path scratch;
};

// Runs the scenario's steps in order, checks each against the calls it added, and stops at the
// first fatal failure, since later steps depend on the earlier ones.
TEST_P(WindowControllerTest, TellsTheWindowWhatToDraw) {
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("step \"" + step.action + "\"");
    const std::size_t from = view.calls.size();
    perform(step.action);
    if (HasFatalFailure()) return;
    expectCalls(step, {view.calls.begin() + static_cast<std::ptrdiff_t>(from), view.calls.end()});
    if (HasFatalFailure()) return;
  }
}

// Each scenario's steps are driven in one fixture, so the state left by one step, such as an open
// question, a pause or a held run, is what the next step works on.
const Scenario kScenarios[] = {
    {.name = "idle at start-up with memory format",
     .mode = Mode::MemoryFormat,
     .steps = {{"show idle",
                {"status: F", std::string("caption: ") + engine::kAppTitle, kIdle,
                 std::string("title: ") + engine::kAppTitle}}}},
    {.name = "update declined starts nothing",
     .mode = Mode::Normal,
     .answers = {false},
     .steps = {{"update", {kAsking, kAskingControls}},
               {"port free?", {"port free: no"}},
               {"update", {}},
               {"answered", {"status: ", kIdle, kSaveQuestion + kNamed, "events later"}},
               {"logger state", {"logger: written 0, application, asked 1"}},
               {"port free?", {"port free: yes"}}}},
    {.name = "memory format asks its own question",
     .mode = Mode::MemoryFormat,
     .answers = {false},
     .steps = {{"show idle", {"status: F"}, false},
               {"update", {kAsking, kAskingControls}},
               {"answered",
                {"status: F", kIdle, "ask: This update clears all measurements! | Do you really continue ?" + kNamed,
                 "events later"}}}},
    {.name = "update confirmed runs with the port and read-info box",
     .mode = Mode::Normal,
     .answers = {true},
     .steps = {{"update", {kAsking, kAskingControls}},
               {"answered",
                std::vector<std::string>{"status: ", kIdle, kSaveQuestion + kNamed, "events later", "clear report"} +
                    kRunStart},
               {"port free?", {"port free: no"}},
               {"update", {}},
               {"run to end", {kIdle, kReadInfo}, false},
               {"port free?", {"port free: yes"}}}},
    {.name = "service mode updates without a question",
     .steps = {{"update", std::vector<std::string>{"clear report"} + kRunStart}, {"run to end", {kReadInfo}, false}}},
    {.name = "refused image file starts no run",
     .mode = Mode::Files,
     .files = {File::BrokenHeader},
     .steps =
         {{"file",
           {"choose file", "events later", "clear report",
            "report: Aborted because image file \"shown:broken.txt\" cannot be used: its header is not a firmware image header: line 3 (\"class=x\"): its value \"x\" is not a whole number!",
            "status: Aborted because image file \"shown:broken.txt\" cannot be used: its header is not a firmware image header: line 3 (\"class=x\"): its value \"x\" is not a whole number!",
            "warning: Aborted because image file \"shown:broken.txt\" cannot be used: its header is not a firmware image header: line 3 (\"class=x\"): its value \"x\" is not a whole number!"}},
          {"logger", {"logger requests: 0"}},
          {"port free?", {"port free: yes"}}}},
    {.name = "file that cannot be read starts no run",
     .mode = Mode::Files,
     .files = {File::Gone},
     .steps =
         {{"file",
           {"choose file", "events later", "clear report",
            "report: Aborted because image file \"shown:gone.txt\" cannot be used: the file cannot be opened or read!",
            "status: *", "warning: *"}}}},
    {.name = "file dialog cancelled starts nothing",
     .mode = Mode::Files,
     .steps = {{"file", {"choose file", "events later"}}}},
    {.name = "the file sent stays on the overview",
     .mode = Mode::Files,
     .files = {File::Image627},
     .steps = {{"file", std::vector<std::string>{"choose file", "events later", "clear report"} + kRunStart},
               {"run to end", {"report: Check ZorvikB V6.27, A9g, BL3.0", kReadInfo}, false},
               {"firmware", {"overview: file bootloader 3/0 version 6/27"}}}},
    {.name = "write trace names its file before the start",
     .trace = true,
     .steps = {{"update", std::vector<std::string>{"clear report", "report: Trace: shown:trace-*"} + kRunStart},
               {"run to end", {kReadInfo}, false},
               {"trace files", {"trace files: 1"}}}},
    {.name = "trace that cannot be written starts no run",
     .trace = true,
     .traceBlocked = true,
     .steps = {{"update",
                {"clear report", "report: Cannot write the trace: cannot create the folder *",
                 "status: Cannot write the trace: *", "warning: Cannot write the trace: *"}},
               {"logger", {"logger requests: 0"}}}},
    {.name = "write trace is for service staff only",
     .mode = Mode::Normal,
     .answers = {true},
     .trace = true,
     .steps = {{"update", {kAsking, kAskingControls}},
               {"answered",
                std::vector<std::string>{"status: ", kIdle, kSaveQuestion + kNamed, "events later", "clear report"} +
                    kRunStart},
               {"run to end", {kReadInfo}, false},
               {"trace files", {"trace files: 0"}}}},
    {.name = "event arriving during a question is held and handled after",
     .logger = Logger::Paced,
     .answers = {false, true},
     .readInfo = false,
     .eventsDuringQuestion = 2,
     .steps = {{"update", kRunStart, false},
               {"run until progress", {}, false},
               {"close", {kCloseQuestion, "during question: 0 drawn", "events later", "closed: no"}},
               {"loop", {"progress: *", "title: *", "progress: *", "title: *"}, false},
               // The logger runs its bootloader: a stop is asked first.
               {"cancel", {kCancelQuestion, "during question: 0 drawn", "events later"}},
               // Cancelled during the image: the message warns that the logger has no firmware.
               {"run to end", {"warning: Process cancelled!\n\n" + kNoFirmware}, false}}},
    {.name = "event arriving during the pause is held until it is over",
     .logger = Logger::SilentOnce,
     .steps = {{"update", kRunStart, false},
               {"run until pause", {"status: " + kRepeat, "report: " + kRepeat, "pause: 1500"}, false},
               {"event 1 42", {}},
               {"loop", {}},
               {"update", {}},
               {"pause over", kRunStart + std::vector<std::string>{"events later"}},
               {"loop", {"progress: 42", "title: 42%", "report: Progress 42%"}},
               {"run to end", {kReadInfo}, false}}},
    {.name = "cancel during the pause ends the update after it without the repeat",
     .logger = Logger::SilentOnce,
     .steps = {{"update", kRunStart, false},
               {"run until pause", {"status: " + kRepeat, "report: " + kRepeat, "pause: 1500"}, false},
               {"cancel", {}},
               {"loop", {}},
               {"pause over",
                {kIdle, std::string("title: ") + engine::kAppTitle, "beep", "report: Process cancelled!",
                 "status: Process cancelled!", "message: Process cancelled!", "events later"}},
               {"drain", {}},
               {"port free?", {"port free: yes"}}}},
    {.name = "a failed update's message names the cause and the fix",
     .mode = Mode::Normal,
     .answers = {true},
     .port = "/dev/zorvik-no-such-port",
     .explain = true,
     .steps = {{"update", {kAsking, kAskingControls}},
               {"answered",
                std::vector<std::string>{"status: ", kIdle,
                                         kSaveQuestion + " | $PORT: the logger could not be asked who it is "
                                                         "(Aborted because serial port \"$PORT\" is not ready!)",
                                         "events later", "clear report"} +
                    kRunStart},
               {"run to end",
                {"report: Aborted because serial port \"$PORT\" is not ready!",
                 "report: no such port (No such file or directory): is the adapter plugged in? see "
                 "zorvik-updater-cli --list-ports",
                 "warning: Aborted because serial port \"$PORT\" is not ready!\n\nCause: no such port (No such file "
                 "or directory)\nFix: is the adapter plugged in? see zorvik-updater-cli --list-ports"},
                false}}},
    {.name = "a blank port box is named at once, nobody asked",
     .mode = Mode::Normal,
     .answers = {false},
     .port = " ",
     .steps = {{"update",
                {kSaveQuestion + " | No port chosen: the logger could not be asked who it is", "events later"}},
               {"logger state", {"logger: written 0, application, asked 0"}}}},
    {.name = "a logger that does not answer the asking is said to give no answer, with the cause",
     .mode = Mode::Normal,
     .logger = Logger::Mute,
     .answers = {false},
     .explain = true,
     .steps = {{"update", {kAsking, kAskingControls}},
               {"answered",
                {"status: ", kIdle,
                 kSaveQuestion + " | $PORT: no answer from the logger (no answer at all: is the logger "
                                 "switched on and the cable in?)",
                 "events later"}},
               {"logger state", {"logger: written 0, application, *"}}}},
    {.name = "closing while the logger is asked gives the asking up",
     .mode = Mode::Normal,
     .logger = Logger::Mute,
     .steps = {{"update", {kAsking, kAskingControls}},
               {"close", {"status: ", kIdle, "closed: yes"}},
               {"answer", {"answer: error 20"}},
               {"logger state", {"logger: written 0, application, *"}}}},
    {.name = "close during a run declined then accepted",
     .logger = Logger::Paced,
     .answers = {false, true},
     .readInfo = false,
     .steps = {{"update", kRunStart, false},
               {"run until progress", {}, false},
               {"close", {kCloseQuestion, "events later", "closed: no"}},
               {"close", {kCloseQuestion, "events later", "forget events", kIdle, "closed: yes"}, false},
               {"reopen port", {"port reopened: yes"}},
               {"drain", {}},
               {"loop", {}}}},
    {.name = "close during the pause waits for its end",
     .logger = Logger::SilentOnce,
     .answers = {false},
     .steps = {{"update", kRunStart, false},
               {"run until pause", {"pause: 1500"}, false},
               {"close", {"closed: no"}},
               {"pause over", kRunStart + std::vector<std::string>{"close later", "events later"}},
               {"close", {kCloseQuestion, "events later", "closed: no"}},
               {"run to end", {kReadInfo}, false}}},
    {.name = "cancel and close during the pause end the update cancelled then close without asking",
     .logger = Logger::SilentOnce,
     .steps = {{"update", kRunStart, false},
               {"run until pause", {"status: " + kRepeat, "report: " + kRepeat, "pause: 1500"}, false},
               {"cancel", {}},
               {"close", {"closed: no"}},
               {"pause over",
                {kIdle, std::string("title: ") + engine::kAppTitle, "beep", "report: Process cancelled!",
                 "status: Process cancelled!", "message: Process cancelled!", "close later", "events later"}},
               {"close", {"closed: yes"}},
               {"port free?", {"port free: yes"}}}},
    {.name = "a run that keeps the port past the wait is left behind",
     .answers = {true},
     .holdRun = true,
     .closeWait = std::chrono::milliseconds(200),
     .steps = {{"update", std::vector<std::string>{"clear report"} + kRunStart},
               {"wait until held", {"run held"}},
               {"close", {kCloseQuestion, "events later", "paint", "forget events", kIdle, "closed: yes"}, false},
               {"reopen port", {"port reopened: no"}},
               {"release run", {}},
               {"drain", {}},
               {"reopen port", {"port reopened: yes"}}}},
    {.name = "port check under way keeps updates off",
     .mode = Mode::Files,
     .steps = {{"check port", {"controls: fileVersion port close"}},
               {"port free?", {"port free: no"}},
               {"update", {}},
               {"file", {}},
               {"file version", {"choose file", "events later"}},
               {"check port done", {kIdle}},
               {"port free?", {"port free: yes"}}}},
    {.name = "file version with a broken file keeps the previous header",
     .mode = Mode::Files,
     .files = {File::GoodHeader, File::BrokenHeader},
     .steps =
         {{"file version", {"choose file", "events later", "overview: file bootloader 3/4 version 7/5"}},
          {"file version",
           {"choose file", "events later",
            "warning: Aborted because image file \"shown:broken.txt\" cannot be used: its header is not a firmware image header: line 3 (\"class=x\"): its value \"x\" is not a whole number!"}},
          {"firmware", {"overview: file bootloader 3/4 version 7/5"}}}},
    {.name = "file version cancelled or gone shows nothing",
     .mode = Mode::Files,
     .files = {File::Cancelled, File::Gone},
     .steps = {{"file version", {"choose file", "events later"}},
               {"file version", {"choose file", "events later"}},
               {"firmware", {"overview: built-in only"}}}},
    {.name = "the next update takes the file version off the overview",
     .mode = Mode::Files,
     .files = {File::GoodHeader},
     .steps = {{"file version", {"choose file", "events later", "overview: file bootloader 3/4 version 7/5"}},
               {"update", {"clear report"}, false},
               {"file version", {}},
               {"run to end", {kReadInfo}, false},
               {"firmware", {"overview: built-in only"}}}},
};

// Builds a test name from the scenario name: letters and digits are kept, everything else is
// dropped and makes the next kept character upper case, so "update declined starts nothing"
// becomes "UpdateDeclinedStartsNothing".
std::string testName(const ::testing::TestParamInfo<Scenario>& info) {
  std::string name;
  bool upper = true;
  for (const char c : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WindowControllerTest, ::testing::ValuesIn(kScenarios), testName);

}  // namespace
}  // namespace zorvik::testing

namespace zorvik::testing {
namespace {

using session::Hold;
using session::HoldEvent;

// What the window holds for, after each thing that can happen to it.
TEST(HoldTest, EachEventMovesTheHoldAsTheWindowNeeds) {
  // Short names, so that the table below reads as rows of states.
  constexpr Hold None = Hold::None, Cancel = Hold::CancelAfterPause, Close = Hold::CloseAfterPause,
                 Both = Hold::CancelAndCloseAfterPause, Waiting = Hold::WaitingForRun, Closed = Hold::Closed;
  const Hold states[] = {None, Cancel, Close, Both, Waiting, Closed};
  // Column order of the table below, in the same order as its columns.
  const HoldEvent events[] = {HoldEvent::CancelInPause, HoldEvent::CloseInPause, HoldEvent::PauseOver,
                              HoldEvent::CloseWaitStarted, HoldEvent::CloseWaitOver};
  // Rows: the states above; columns: the events above.
  const Hold expected[6][5] = {
      // A cancel or a close in the pause waits for its end; the window's
      // going starts the wait for the run from wherever it is.
      {Cancel, Close, None, Waiting, None},
      {Cancel, Both, None, Waiting, Cancel},
      {Both, Close, None, Waiting, Close},
      {Both, Both, None, Waiting, Both},
      // While the window waits for its run only the wait's end counts, and
      // once gone it stays gone.
      {Waiting, Waiting, Waiting, Waiting, Closed},
      {Closed, Closed, Closed, Closed, Closed},
  };
  // Checks all 30 pairs; for example Cancel with CloseInPause gives Both, Cancel with
  // CloseWaitOver stays Cancel, and Waiting with CloseWaitOver gives Closed.
  for (int s = 0; s < 6; ++s) {
    for (int e = 0; e < 5; ++e) {
      SCOPED_TRACE("state " + std::to_string(s) + ", event " + std::to_string(e));
      EXPECT_EQ(session::nextHold(states[s], events[e]), expected[s][e]);
    }
  }
  // What each state holds back or carries out when the pause ends.
  struct Meaning {
    Hold hold;
    bool holdsEvents, cancels, closes;
  };
  // Only Waiting and Closed hold back events; Cancel and Both cancel after the pause; Close and
  // Both close after it; None does none of these.
  const Meaning meanings[] = {{None, false, false, false}, {Cancel, false, true, false},  {Close, false, false, true},
                              {Both, false, true, true},   {Waiting, true, false, false}, {Closed, true, false, false}};
  for (const Meaning& m : meanings) {
    SCOPED_TRACE(static_cast<int>(m.hold));
    EXPECT_EQ(session::holdsEvents(m.hold), m.holdsEvents);
    EXPECT_EQ(session::cancelsAfterPause(m.hold), m.cancels);
    EXPECT_EQ(session::closesAfterPause(m.hold), m.closes);
  }
}

}  // namespace
}  // namespace zorvik::testing
