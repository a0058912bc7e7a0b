/*
 * Reads a history file, one JSON object per line, into the records the central history keeps. Each
 * non-empty line goes to runOf, which checks its fields through small typed readers that throw a
 * FieldProblem naming the key. The loop turns that into a HistoryFileError carrying the 1-based
 * line number, so the first bad line stops the whole read. Every key must be present; null means
 * "absent" only where the code asks isNull first, and a null resultKind means the row has no end
 * yet.
 */
#include "forwarding/history_file.h"

#include <charconv>
#include <limits>
#include <optional>

#include "history/history_support.h"
#include "text/json_reader.h"

namespace zorvik::forwarding {
namespace {

using text::JsonObject;
using text::JsonValue;

// A missing or mistyped field: the line's message.
struct FieldProblem {
  std::string text;
};

// A missing key is a problem, but a key present with null is not; each caller decides what null
// means.
const JsonValue& field(const JsonObject& object, const std::string& key) {
  const auto found = object.find(key);
  if (found == object.end()) throw FieldProblem{"\"" + key + "\" is missing"};
  return found->second;
}

bool isNull(const JsonObject& object, const std::string& key) {
  return field(object, key).kind == JsonValue::Kind::Null;
}

std::string textOf(const JsonObject& object, const std::string& key) {
  const JsonValue& v = field(object, key);
  if (v.kind != JsonValue::Kind::String) throw FieldProblem{"\"" + key + "\" is not a text"};
  return v.text;
}

std::string textOrEmpty(const JsonObject& object, const std::string& key) {
  // Null reads as empty text; any other value that is not text still fails.
  return isNull(object, key) ? std::string() : textOf(object, key);
}

// A whole number within [low, high]; the history writes no other.
std::int64_t numberOf(const JsonObject& object, const std::string& key, std::int64_t low, std::int64_t high) {
  const JsonValue& v = field(object, key);
  std::int64_t n = 0;
  const char* end = v.text.data() + v.text.size();
  // The literal must parse whole: "1.0" or "1e3" stops from_chars early, so stop != end refuses
  // it, and a value beyond int64 sets an error.
  const auto [stop, error] = std::from_chars(v.text.data(), end, n);
  if (v.kind != JsonValue::Kind::Number || error != std::errc{} || stop != end || n < low || n > high) {
    throw FieldProblem{"\"" + key + "\" is not a whole number from " + std::to_string(low) + " to " +
                       std::to_string(high)};
  }
  return n;
}

// Sixteen-bit fields kept in an int32: 65535 passes, 65536 or -1 is refused.
std::int32_t word(const JsonObject& object, const std::string& key) {
  return static_cast<std::int32_t>(numberOf(object, key, 0, 0xFFFF));
}

bool booleanOf(const JsonObject& object, const std::string& key) {
  const JsonValue& v = field(object, key);
  if (v.kind != JsonValue::Kind::True && v.kind != JsonValue::Kind::False) {
    throw FieldProblem{"\"" + key + "\" is not true or false"};
  }
  return v.kind == JsonValue::Kind::True;
}

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

void readEnd(const JsonObject& o, central::RunRecord& run) {
  run.ended = true;
  run.deviceClass = word(o, "class");
  run.appVersionBefore = word(o, "appVersionBefore");
  run.imageChosen = booleanOf(o, "imageChosen");
  run.imageVersionHigh = word(o, "imageVersionHigh");
  run.imageVersionLow = word(o, "imageVersionLow");
  run.imagePrint = word(o, "imagePrint");
  run.imageBootloader = word(o, "imageBootloader");
  run.imageBootloaderVersion = word(o, "imageBootloaderVersion");
  run.imageSha256 = textOf(o, "imageSha256");
  run.resultCode = static_cast<std::int32_t>(numberOf(o, "resultCode", kInt32Min, kInt32Max));
  run.resultText = textOf(o, "resultText");
  // Inside an ended row these three may still be null; the record then keeps its default.
  if (!isNull(o, "imageSent")) run.imageSent = booleanOf(o, "imageSent");
  run.repeats = static_cast<std::int32_t>(numberOf(o, "repeats", 0, kInt32Max));
  run.durationMs = numberOf(o, "durationMs", 0, kInt64Max);
  run.resultKind = textOf(o, "resultKind");
  // Only the three kind texts that runRecord's kindText produces are accepted.
  if (run.resultKind != "update" && run.resultKind != "read info" && run.resultKind != "skipped") {
    throw FieldProblem{"\"resultKind\" is not update, read info or skipped"};
  }
  if (!isNull(o, "loggerState")) run.loggerState = textOf(o, "loggerState");
  if (!isNull(o, "classAfterRestart")) run.classAfterRestart = word(o, "classAfterRestart");
}

central::RunRecord runOf(const JsonObject& o) {
  // Any other JSON object on a line is refused, not skipped.
  if (textOf(o, "type") != "history") throw FieldProblem{"not a row of the update history"};
  central::RunRecord run;
  run.runId = textOf(o, "runId");
  if (!history::isRunId(run.runId)) throw FieldProblem{"\"runId\" is not a run id"};
  // Revisions start at 1; pid, repeats and duration may be 0 but never negative.
  run.revision = numberOf(o, "revision", 1, kInt64Max);
  run.startUtc = textOf(o, "start");
  run.host = textOf(o, "host");
  run.pid = numberOf(o, "pid", 0, kInt64Max);
  run.port = textOf(o, "port");
  run.adapterSerial = textOf(o, "adapter");
  run.frontEnd = textOf(o, "frontEnd");
  run.operatorName = textOrEmpty(o, "operator");
  // When serial is null it stays unset; otherwise any uint32 is accepted.
  if (!isNull(o, "serial")) run.serialNumber = static_cast<std::uint32_t>(numberOf(o, "serial", 0, 0xFFFFFFFF));
  // The end's fields are all null until the row has one.
  if (!isNull(o, "resultKind")) readEnd(o, run);
  return run;
}

}  // namespace

std::vector<central::RunRecord> readHistoryFile(std::istream& in) {
  std::vector<central::RunRecord> runs;
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    // A copy that went through a Windows editor ends its lines in CRLF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines are skipped but still counted, so the reported numbers match the file's lines.
    if (line.empty()) continue;
    const std::optional<JsonObject> object = text::JsonReader::object(line);
    if (!object) throw HistoryFileError(number, "not a JSON object");
    try {
      runs.push_back(runOf(*object));
    } catch (const FieldProblem& problem) {
      throw HistoryFileError(number, problem.text);
    }
  }
  // bad() reports a read failure, not the end of the input, and the line after the last one read
  // is named.
  if (in.bad()) throw HistoryFileError(number + 1, "cannot be read");
  return runs;
}

}  // namespace zorvik::forwarding
