/*
 * Compares each port list with the set kept from the previous call, reports the missing names as
 * vanished and the new ones as appeared, then keeps the new set.
 */
#include "ports/port_list_changes.h"

#include <algorithm>
#include <iterator>

namespace zorvik::ports {

std::vector<LinkChange> PortListChanges::next(const std::vector<std::string>& ports) {
  std::set<std::string> now(ports.begin(), ports.end());
  std::vector<std::string> gone;
  std::vector<std::string> come;
  // Both ranges are sorted std::sets, as set_difference needs: known {COM3, COM5} and now {COM5,
  // COM7} give gone {COM3} and come {COM7}.
  std::set_difference(known_.begin(), known_.end(), now.begin(), now.end(), std::back_inserter(gone));
  std::set_difference(now.begin(), now.end(), known_.begin(), known_.end(), std::back_inserter(come));
  std::vector<LinkChange> changes;
  changes.reserve(gone.size() + come.size());
  for (auto& name : gone) changes.push_back({LinkChange::Kind::Vanished, std::move(name)});
  for (auto& name : come) changes.push_back({LinkChange::Kind::Appeared, std::move(name)});
  known_ = std::move(now);
  return changes;
}

}  // namespace zorvik::ports
