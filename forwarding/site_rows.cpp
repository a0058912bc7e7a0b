/*
 * Turns a run record from the central history into the local history's UpdateRow, so that the same
 * listing code shows both. Start fields are always copied. The end fields are filled only for a
 * run that has ended, and the result kind comes back from its stored text.
 */
#include "forwarding/site_rows.h"

namespace zorvik::forwarding {
namespace {

// Any text but the two known ones, an empty one included, reads as an update.
history::ResultKind kindOf(const std::string& text) {
  if (text == "read info") return history::ResultKind::ReadInfo;
  if (text == "skipped") return history::ResultKind::Skipped;
  return history::ResultKind::Update;
}

}  // namespace

history::UpdateRow updateRow(const central::RunRecord& run) {
  history::UpdateRow row;
  row.start.startUtc = run.startUtc;
  row.start.host = run.host;
  row.start.pid = run.pid;
  row.start.port = run.port;
  row.start.adapterSerial = run.adapterSerial;
  row.start.frontEnd = run.frontEnd;
  row.start.operatorName = run.operatorName;
  row.serialNumber = run.serialNumber;
  // Returning here leaves row.end empty, so the listing writes every end field as null.
  if (!run.ended) {
    row.state = history::RowState::Unknown;
    return row;
  }
  history::UpdateEnd end;
  // The record's numbers are narrowed to the 16-bit fields UpdateEnd keeps.
  end.deviceClass = static_cast<std::uint16_t>(run.deviceClass);
  end.appVersionBefore = static_cast<std::uint16_t>(run.appVersionBefore);
  end.imageChosen = run.imageChosen;
  end.imageVersionHigh = static_cast<std::uint16_t>(run.imageVersionHigh);
  end.imageVersionLow = static_cast<std::uint16_t>(run.imageVersionLow);
  end.imagePrint = static_cast<std::uint16_t>(run.imagePrint);
  end.imageBootloader = static_cast<std::uint16_t>(run.imageBootloader);
  end.imageBootloaderVersion = static_cast<std::uint16_t>(run.imageBootloaderVersion);
  end.imageSha256 = run.imageSha256;
  end.resultCode = run.resultCode;
  end.resultText = run.resultText;
  end.imageSent = run.imageSent;
  end.repeats = run.repeats;
  end.durationMs = run.durationMs;
  end.kind = kindOf(run.resultKind);
  end.loggerState = run.loggerState;
  // Only a known class after restart is set; otherwise the field stays empty and lists as null.
  if (run.classAfterRestart) end.classAfterRestart = static_cast<std::uint16_t>(*run.classAfterRestart);
  row.end = std::move(end);
  row.state = history::RowState::Finished;
  return row;
}

}  // namespace zorvik::forwarding
