// --list-ports, the port description and the adapter's identity, read by the
// real code through the system's own paths (/sys/class/tty, the usb-serial
// bus, /dev/serial/by-id) from an emulated machine.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ports/adapter_identity.h"
#include "ports/port_description.h"
#include "ports/port_lister.h"
#include "tests/support/cli_runner.h"
#include "tests/umockdev/emulated_system.h"

namespace zorvik::umockdev {
namespace {

using zorvik::testing::CliResult;
using zorvik::testing::runCliHere;

// Starts from the UsbAdapter defaults (vendor 0403, driver ftdi_sio, maker FTDI) and changes only
// the tty, the minor, the serial and the bus position, so the cases can put several FTDI adapters
// side by side, each with its own node, device numbers, by-id link and USB device.
UsbAdapter ftdi(const std::string& tty, int minor, const std::string& serial, const std::string& usbPort) {
  UsbAdapter a;
  a.tty = tty;
  a.minor = minor;
  a.serial = serial;
  a.usbPort = usbPort;
  return a;
}

// Another vendor and driver, always at bus position 1-4, apart from the 1-1 and 1-2 the FTDI
// adapters take; its by-id link is built from this maker, product name and serial, blanks as
// underscores, which is the name cp210xDescription expects.
UsbAdapter cp210x(const std::string& tty, int minor) {
  UsbAdapter a;
  a.tty = tty;
  a.minor = minor;
  a.usbPort = "1-4";
  a.vendor = "10c4";
  a.product = "ea60";
  a.serial = "0001";
  a.manufacturer = "Silicon Labs";
  a.productName = "CP2102 USB to UART Bridge Controller";
  a.driver = "cp210x";
  return a;
}

// gtest builds a new fixture for each test, so each case starts from an emulated machine of its
// own with only the devices it adds.
class Emulated : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion here keeps the test body from running, so nothing is checked against the
    // real machine's devices.
    ASSERT_TRUE(EmulatedSystem::preloaded())
        << "run under umockdev-wrapper (CTest sets LD_PRELOAD=libumockdev-preload.so.0): without it the real "
           "machine's devices would be read";
  }
  EmulatedSystem system_;
};

struct ListingCase {
  std::string name;
  std::vector<UsbAdapter> adapters;
  std::vector<BuiltInUart> uarts;
  // The CLI's whole standard output; empty when the machine has no serial device.
  std::string printed;  // by zorvik-updater-cli --list-ports
};
// gtest names the case instead of dumping its bytes.
void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }

class PortListing : public Emulated, public ::testing::WithParamInterface<ListingCase> {};

// Devices are added in the case's order, adapters before UARTs; the printed order does not follow
// it, as TwoFtdiAdaptersInNaturalOrder adds ttyUSB10 first and expects ttyUSB2 first.
TEST_P(PortListing, ListsTheLoggersAdaptersFirstWithTheirIdentity) {
  for (const UsbAdapter& adapter : GetParam().adapters) system_.add(adapter);
  for (const BuiltInUart& uart : GetParam().uarts) system_.add(uart);
  const CliResult listed = runCliHere({"--list-ports"});
  // Status 0 is expected even for an empty machine; on failure the CLI's error output is shown.
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, GetParam().printed);
}

// In FtdiBesideOtherPorts the FTDI adapter on ttyUSB1 comes first with its serial and link, then
// ttyS0 and the CP2102 on ttyUSB0 as bare paths, and ttyS1 (type 0) is not printed.
INSTANTIATE_TEST_SUITE_P(
    Machines, PortListing,
    ::testing::Values(
        ListingCase{"OneFtdiAdapter",
                    {ftdi("ttyUSB0", 0, "A12BC3D4", "1-1")},
                    {},
                    "/dev/ttyUSB0  logger adapter  serial A12BC3D4  usb-FTDI_FT232R_USB_UART_A12BC3D4-if00-port0\n"},
        // Only the FTDI driver's ports are the loggers'; every other serial
        // device follows, the empty legacy UART slot (type 0) left out.
        ListingCase{"FtdiBesideOtherPorts",
                    {cp210x("ttyUSB0", 0), ftdi("ttyUSB1", 1, "FT9XYZ01", "1-2")},
                    {BuiltInUart{"ttyS0", 64, "4"}, BuiltInUart{"ttyS1", 65, "0"}},
                    "/dev/ttyUSB1  logger adapter  serial FT9XYZ01  usb-FTDI_FT232R_USB_UART_FT9XYZ01-if00-port0\n"
                    "/dev/ttyS0\n/dev/ttyUSB0\n"},
        // ttyUSB2 before ttyUSB10, each with its own adapter's identity.
        ListingCase{"TwoFtdiAdaptersInNaturalOrder",
                    {ftdi("ttyUSB10", 10, "B0000010", "1-1"), ftdi("ttyUSB2", 2, "B0000002", "1-2")},
                    {},
                    "/dev/ttyUSB2  logger adapter  serial B0000002  usb-FTDI_FT232R_USB_UART_B0000002-if00-port0\n"
                    "/dev/ttyUSB10  logger adapter  serial B0000010  usb-FTDI_FT232R_USB_UART_B0000010-if00-port0\n"},
        ListingCase{"NoSerialDevice", {}, {}, ""}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

struct DescriptionCase {
  std::string name;
  std::string port;  // as the user names it
  ports::PortDescription expected;
};
// gtest names the case instead of dumping its bytes.
void PrintTo(const DescriptionCase& c, std::ostream* out) { *out << c.name; }

// latencyMs 16 is the adapter's default timer value, and 188:0 is the usb-serial major with the
// adapter's minor 0.
ports::PortDescription ftdiDescription() {
  ports::PortDescription d;
  d.path = "/dev/ttyUSB0";
  d.byIdName = "usb-FTDI_FT232R_USB_UART_A12BC3D4-if00-port0";
  d.driver = "ftdi_sio";
  d.usb = ports::UsbId{0x0403, 0x6001};
  d.usbSerial = "A12BC3D4";
  d.latencyMs = 16;
  d.deviceNumbers = "188:0";
  return d;
}

ports::PortDescription cp210xDescription() {
  ports::PortDescription d;
  d.path = "/dev/ttyUSB1";
  d.byIdName = "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0";
  d.driver = "cp210x";
  d.usb = ports::UsbId{0x10c4, 0xea60};
  d.usbSerial = "0001";
  d.latencyMs = 16;  // the emulation gives every usb-serial port a timer
  d.deviceNumbers = "188:1";
  return d;
}

// A built-in UART has no by-id link, USB id, serial or latency timer, so those stay empty; 4:64
// comes from BuiltInUart's defaults.
ports::PortDescription uartDescription() {
  ports::PortDescription d;
  d.path = "/dev/ttyS0";
  d.driver = "serial8250";
  d.deviceNumbers = "4:64";
  return d;
}

class Description : public Emulated, public ::testing::WithParamInterface<DescriptionCase> {
 protected:
  void SetUp() override {
    // The base runs first so the preload check comes before any device is added; every case then
    // sees the same three ports.
    Emulated::SetUp();
    system_.add(ftdi("ttyUSB0", 0, "A12BC3D4", "1-1"));
    system_.add(cp210x("ttyUSB1", 1));
    system_.add(BuiltInUart{});
  }
};

TEST_P(Description, ReadsTheSystemsFactsOfThePort) {
  // Each FTDI case names the same port another way (node, kernel name, by-id link) and must yield
  // one description.
  const ports::PortDescription port = ports::describePort(GetParam().port);
  EXPECT_EQ(port.path, GetParam().expected.path);
  EXPECT_EQ(port.byIdName, GetParam().expected.byIdName);
  EXPECT_EQ(port.driver, GetParam().expected.driver);
  // The USB id is compared by presence first, then by its text form only when both sides have one.
  EXPECT_EQ(port.usb.has_value(), GetParam().expected.usb.has_value());
  if (port.usb && GetParam().expected.usb) {
    EXPECT_EQ(ports::usbIdText(*port.usb), ports::usbIdText(*GetParam().expected.usb));
  }
  EXPECT_EQ(port.usbSerial, GetParam().expected.usbSerial);
  EXPECT_EQ(port.latencyMs, GetParam().expected.latencyMs);
  EXPECT_EQ(port.deviceNumbers, GetParam().expected.deviceNumbers);
  // The identity a person checks the adapter by is the description's.
  const ports::AdapterIdentity identity = ports::adapterIdentity(GetParam().port);
  EXPECT_EQ(identity,
            (ports::AdapterIdentity{GetParam().expected.usbSerial, GetParam().expected.byIdName, std::nullopt}));
}

// Unplugged names a node with no device behind it: the path comes back as given and every other
// fact is empty.
INSTANTIATE_TEST_SUITE_P(
    Ports, Description,
    ::testing::Values(
        DescriptionCase{"FtdiByNode", "/dev/ttyUSB0", ftdiDescription()},
        DescriptionCase{"FtdiByKernelName", "ttyUSB0", ftdiDescription()},
        DescriptionCase{"FtdiByItsByIdLink", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12BC3D4-if00-port0",
                        ftdiDescription()},
        DescriptionCase{"OtherUsbAdapter", "/dev/ttyUSB1", cp210xDescription()},
        DescriptionCase{"BuiltInUart", "/dev/ttyS0", uartDescription()},
        DescriptionCase{"Unplugged", "/dev/ttyUSB7", ports::PortDescription{"/dev/ttyUSB7", {}, {}, {}, {}, {}, {}}}),
    [](const ::testing::TestParamInfo<DescriptionCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zorvik::umockdev
