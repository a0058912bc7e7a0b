/*
 * Reduces describePort's result to the parts a person checks an adapter by: serial number, by-id
 * name, and the USB vendor and product on Windows only.
 */
#include "ports/adapter_identity.h"

#include "ports/port_description.h"

namespace zorvik::ports {

AdapterIdentity adapterIdentity(const std::string& devnode) {
  const PortDescription port = describePort(devnode);
#ifdef _WIN32
  return {port.usbSerial, port.byIdName, port.usb};
#else
  return {port.usbSerial, port.byIdName, std::nullopt};
#endif
}

#ifndef _WIN32
AdapterIdentity adapterIdentity(const std::string& devnode, const std::filesystem::path& byIdDir) {
  DeviceRoots roots;
  // Only the by-id directory is replaced; sys and dev keep their defaults, /sys and /dev.
  roots.byId = byIdDir;
  const PortDescription port = describePort(devnode, roots);
  return {port.usbSerial, port.byIdName, std::nullopt};
}
#endif

}  // namespace zorvik::ports
