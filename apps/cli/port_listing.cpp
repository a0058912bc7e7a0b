/*
 * Writes one line per port: first each logger port with whatever identity identify finds (USB ids,
 * serial, by-id name), then every other port not already listed, with its USB ids and serial only
 * when it has USB ids.
 */
#include "apps/cli/port_listing.h"

#include <algorithm>
#include <ostream>

namespace zorvik::cli {

void writePortList(std::ostream& out, const std::vector<std::string>& loggerPorts,
                   const std::vector<std::string>& allPorts,
                   const std::function<ports::AdapterIdentity(const std::string&)>& identify) {
  for (const auto& port : loggerPorts) {
    out << port << "  logger adapter";
    const ports::AdapterIdentity id = identify(port);
    if (id.usb) out << "  usb " << ports::usbIdText(*id.usb);
    if (!id.usbSerial.empty()) out << "  serial " << id.usbSerial;
    if (!id.byIdName.empty()) out << "  " << id.byIdName;
    out << '\n';
  }
  for (const auto& port : allPorts) {
    // A port in both lists is written once, as a logger adapter.
    if (std::find(loggerPorts.begin(), loggerPorts.end(), port) != loggerPorts.end()) continue;
    out << port;
    // Another maker's USB adapter is told by its vendor and product alone
    // (only Windows names them here).
    const ports::AdapterIdentity id = identify(port);
    if (id.usb)
      out << "  usb " << ports::usbIdText(*id.usb) << (id.usbSerial.empty() ? "" : "  serial " + id.usbSerial);
    out << '\n';
  }
}

}  // namespace zorvik::cli
