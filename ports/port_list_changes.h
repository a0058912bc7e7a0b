// Turns successive looks at the system's list of serial ports into the ports
// that appeared and vanished in between, for a platform whose ports can only
// be listed, not waited on: Windows' COM ports, where device notifications
// reach windows only, and Wine sends none for the ports its prefix links make.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "ports/link_watcher.h"

namespace zorvik::ports {

class PortListChanges {
 public:
  // What changed since the last look; the first look reports every port as
  // appeared, as LinkWatcher does for the links there already. The same
  // order as LinkWatcher: vanished ones first, then appeared ones, each by
  // name. A port listed twice counts once.
  std::vector<LinkChange> next(const std::vector<std::string>& ports);

 private:
  std::set<std::string> known_;
};

}  // namespace zorvik::ports
