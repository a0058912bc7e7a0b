// Windows: the serial port map (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM) says
// which COM ports the device drivers made and which driver's device each is;
// the DOS device names hold every COM port, also those a program made
// (a virtual port, a redirected one), which the map leaves out. SetupAPI's
// ports class ties a port name to its device and so to the USB adapter
// behind it (vendor, product, serial number). The FTDI driver keeps each
// port's latency timer under its device's "Device Parameters"
// (HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\<device>\<instance>).
// Windows has no by-id name.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <array>

#include "ports/port_description.h"
#include "ports/port_lister.h"
#include "text/wide_text.h"

namespace zorvik::ports {
namespace {

// Value names and port names are short; a longer value is no port of ours.
constexpr DWORD kMaxChars = 256;

// The registry keeps these strings in UTF-16; the serial code widens a port
// name again with the same conversion, so the round trip is exact.
std::string narrow(const wchar_t* text, DWORD chars) { return text::narrow(std::wstring_view(text, chars)); }

// A REG_SZ value's text: the stored string may or may not carry its
// terminating zero.
std::string stringData(const wchar_t* data, DWORD bytes) {
  DWORD chars = bytes / sizeof(wchar_t);
  while (chars > 0 && data[chars - 1] == L'\0') --chars;
  return narrow(data, chars);
}

// The subkey names of an open key.
std::vector<std::wstring> subkeys(HKEY key) {
  std::vector<std::wstring> names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kMaxChars];
    DWORD chars = kMaxChars;
    const LONG result = RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result == ERROR_SUCCESS) names.emplace_back(name, chars);
  }
  return names;
}

// The latency timer of one instance's "Device Parameters" when its port is
// `port`.
std::optional<int> instanceLatency(HKEY deviceKey, const std::wstring& instance, const std::string& port) {
  HKEY parameters = nullptr;
  const std::wstring path = instance + L"\\Device Parameters";
  if (RegOpenKeyExW(deviceKey, path.c_str(), 0, KEY_QUERY_VALUE, &parameters) != ERROR_SUCCESS) return std::nullopt;
  std::optional<int> latency;
  wchar_t name[kMaxChars];
  DWORD nameBytes = sizeof name;
  DWORD type = 0;
  if (RegQueryValueExW(parameters, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &nameBytes) ==
          ERROR_SUCCESS &&
      type == REG_SZ && sameComPort(stringData(name, nameBytes), port)) {
    DWORD value = 0;
    DWORD valueBytes = sizeof value;
    if (RegQueryValueExW(parameters, L"LatencyTimer", nullptr, &type, reinterpret_cast<BYTE*>(&value), &valueBytes) ==
            ERROR_SUCCESS &&
        type == REG_DWORD) {
      latency = static_cast<int>(value);
    }
  }
  RegCloseKey(parameters);
  return latency;
}

// The latency timer the FTDI driver keeps for `port`, in ms; nothing when no
// FTDI device of this machine has that port.
std::optional<int> ftdiLatency(const std::string& port) {
  HKEY bus = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS", 0, KEY_ENUMERATE_SUB_KEYS, &bus) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<int> latency;
  for (const std::wstring& device : subkeys(bus)) {
    HKEY deviceKey = nullptr;
    if (RegOpenKeyExW(bus, device.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &deviceKey) != ERROR_SUCCESS) continue;
    for (const std::wstring& instance : subkeys(deviceKey)) {
      latency = instanceLatency(deviceKey, instance, port);
      if (latency) break;
    }
    RegCloseKey(deviceKey);
    if (latency) break;
  }
  RegCloseKey(bus);
  return latency;
}

// The ports device class ("Ports (COM & LPT)"), spelled out: <devguid.h>
// would define it only in the one file that asks for the GUIDs' storage.
constexpr GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// The "PortName" a ports-class device keeps in its device key.
std::string devicePortName(HDEVINFO set, SP_DEVINFO_DATA& info) {
  const HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
  if (key == INVALID_HANDLE_VALUE) return {};
  wchar_t name[kMaxChars];
  DWORD bytes = sizeof name;
  DWORD type = 0;
  std::string port;
  if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &bytes) == ERROR_SUCCESS &&
      type == REG_SZ) {
    port = stringData(name, bytes);
  }
  RegCloseKey(key);
  return port;
}

std::string instanceId(HDEVINFO set, SP_DEVINFO_DATA& info) {
  // A device instance ID has at most 200 characters (MAX_DEVICE_ID_LEN).
  wchar_t id[201];
  if (!SetupDiGetDeviceInstanceIdW(set, &info, id, static_cast<DWORD>(std::size(id)), nullptr)) return {};
  return narrow(id, static_cast<DWORD>(wcslen(id)));
}

// The USB device behind `port`, as the device instance IDs of its ports
// device tell it; nothing for a port without one (a built-in UART, a port a
// program made) or where SetupAPI cannot be asked.
std::optional<UsbDeviceId> usbDeviceOf(const std::string& port) {
  const HDEVINFO set = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<UsbDeviceId> found;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &info); ++index) {
    if (!sameComPort(devicePortName(set, info), port)) continue;
    found = parseInstanceId(instanceId(set, info));
    break;
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

// True when the COM port `name` exists outside the DOS device names: Wine
// reaches a COM port defined as a link in its prefix's dosdevices without
// making it a DOS device. Opening with no access rights asks whether the
// device is there without reading, writing or setting it; a port another
// program holds exists too.
bool opensAsDevice(const std::wstring& name) {
  const std::wstring path = L"\\\\.\\" + name;
  const HANDLE handle = CreateFileW(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return true;
  }
  const DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// The COM ports among COM1 to COM256, in natural order: the DOS device
// names first, the device itself asked only for a name they do not know.
// Asking for each name also finds what the whole list (QueryDosDevice with
// no name) leaves out.
std::vector<std::string> dosComPorts() {
  constexpr int kHighestComPort = 256;
  std::vector<std::string> ports;
  std::array<wchar_t, 1024> target{};
  for (int n = 1; n <= kHighestComPort; ++n) {
    const std::wstring name = L"COM" + std::to_wstring(n);
    if (QueryDosDeviceW(name.c_str(), target.data(), static_cast<DWORD>(target.size())) != 0 || opensAsDevice(name)) {
      ports.push_back("COM" + std::to_string(n));
    }
  }
  return ports;
}

}  // namespace

// Read with the wide-character call, the registry's own form: the name and
// the data buffer are both counted in the same characters, the stored length
// of the data is exact, and the one conversion to narrow text is narrow()'s.
// The ANSI call would convert inside, with the name counted in characters but
// the data in bytes of its converted form.
std::optional<std::vector<SerialMapValue>> readSerialMap() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<SerialMapValue> values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kMaxChars];
    DWORD nameChars = kMaxChars;
    wchar_t data[kMaxChars];
    DWORD dataBytes = sizeof data;
    DWORD type = 0;
    const LONG result =
        RegEnumValueW(key, index, name, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    values.emplace_back(narrow(name, nameChars), stringData(data, dataBytes));
  }
  RegCloseKey(key);
  return values;
}

PortDescription describePort(const std::string& port) {
  PortDescription description;
  description.path = port;
  if (const auto map = readSerialMap()) description.driver = serialMapDevice(*map, port).value_or(std::string());
  description.latencyMs = ftdiLatency(port);
  if (const auto usb = usbDeviceOf(port)) {
    description.usb = usb->usb;
    description.usbSerial = usb->serial;
  }
  return description;
}

// The loggers' ports are the \Device\VCP entries of the map, in the order the
// registry enumerates them. The window and --list-ports show the same.
std::vector<std::string> listLoggerPorts() {
  return vcpPortsFromSerialMap(readSerialMap().value_or(std::vector<SerialMapValue>{}));
}

// Every port of the map, in its order, then the COM devices it misses.
std::vector<std::string> listSerialPorts() {
  std::vector<std::string> mapped;
  for (const auto& [device, name] : readSerialMap().value_or(std::vector<SerialMapValue>{})) {
    if (!name.empty()) mapped.push_back(name);
  }
  return portsToOffer(mapped, dosComPorts());
}

}  // namespace zorvik::ports
