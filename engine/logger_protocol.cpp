/*
 * Steps of the logger's serial protocol: opening the port at the protocol's baud rate, waking the
 * logger, reading the identity and serial number from fixed offsets of a reply, and sending the
 * bootloader entry frame that the application version expects.
 */
#include "engine/logger_protocol.h"

#include "images/identity_tables.h"
#include "images/protocol.h"
#include "link/convert.h"

namespace zorvik::engine {

bool isBootloaderClass(std::uint16_t deviceClass) {
  return deviceClass == images::kClassBootloader1 || deviceClass == images::kClassBootloader2 ||
         deviceClass == images::kClassBootloader3;
}

link::PortHandle openLoggerPort(const std::string& port, link::Failure& failure) {
  return link::openSerialPort(port, images::protocol::kBaudRate, failure);
}

void wakeLogger(link::Link& link, link::Sleeper& sleeper) {
  // Two null commands are sent, each followed by the wake pause. They are sent with false, unlike
  // the queries, which pass true and then read received().
  link.sendCommand(false, link::kNullCommand);
  sleeper.sleepMs(images::protocol::kWakePauseMs);
  link.sendCommand(false, link::kNullCommand);
  sleeper.sleepMs(images::protocol::kWakePauseMs);
}

IdentityAnswer queryIdentity(link::Link& link) {
  link.sendCommand(true, images::protocol::kIdentityQuery);
  const std::uint8_t* cls = &link.received()[images::protocol::kIdentityClassByte];
  const std::uint8_t* version = &link.received()[images::protocol::kIdentityVersionByte];
  return {link::bytesToWord(cls[0], cls[1]), link::bytesToWord(version[0], version[1])};
}

std::uint32_t querySerialNumber(link::Link& link) {
  link.sendCommand(true, images::protocol::kSerialNumberQuery);
  const std::uint8_t* n = &link.received()[images::protocol::kSerialNumberByte];
  // The four serial-number bytes go to bytesToDword in reverse order, last byte first.
  return link::bytesToDword(n[3], n[2], n[1], n[0]);
}

void requestBootloader(link::Link& link, link::Sleeper& sleeper, std::uint16_t appVersion) {
  // Versions below kNewEntryFrameVersion get the old frame; that version and above get the new
  // one.
  link.sendCommand(false, appVersion < images::protocol::kNewEntryFrameVersion ? images::protocol::kEntryFrameOld
                                                                               : images::protocol::kEntryFrameNew);
  sleeper.sleepMs(images::protocol::kEntryPauseMs);
}

}  // namespace zorvik::engine
