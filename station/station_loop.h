// The station's waiting for a front end without an event loop of its own
// (the command line): a thread watches the ports and the operator's
// interrupt and queues what changed; the runs queue their events; the front
// end's thread takes each in turn and hands it to the station, and keeps the
// pauses before repeats.
//
// Platform file. Linux (station_loop_posix.cpp): the thread sleeps on the
// link directory and on the interrupt's descriptor; nothing is polled.
// Windows (station_loop_win.cpp): the COM ports can only be listed, so the
// thread lists them once a second (the links are the ports' names, COM5,
// and the watched directory is unused) and looks at the interrupt's token
// every tenth of a second.
#pragma once

#include <filesystem>
#include <memory>

#include "link/cancel_token.h"
#include "station/production_station.h"

namespace zorvik::station {

class StationLoop {
 public:
  // Which ports there at the first look count as plugged in: all of them,
  // or none (a station that takes every new port, whatever its adapter,
  // must leave the machine's own ports alone).
  enum class PortsAtStart { Taken, Ignored };

  // `interruptFd` becomes readable, and `interrupt` cancelled, when the
  // operator stops the station (the command line's Ctrl-C); each platform
  // waits on the one it can: -1 and a token never cancelled, only stop()
  // ends it.
  StationLoop(std::filesystem::path watchDir, int interruptFd, link::CancelToken interrupt = {},
              PortsAtStart atStart = PortsAtStart::Taken);
  ~StationLoop();
  StationLoop(const StationLoop&) = delete;
  StationLoop& operator=(const StationLoop&) = delete;

  // For StationSetup::sink: the runs' events come back through the loop.
  std::shared_ptr<StationSink> sink() const;

  // Begins the station and feeds it until it has been stopped and every run
  // has ended. The links already in the directory count as plugged in.
  void run(Station& station);

  // Stops the station from another thread, as the interrupt would.
  void stop();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace zorvik::station
