/*
 * Appends one CSV row per unit result to a file, writing the header row only when the file is
 * empty. open checks the path, opens it for appending and returns null with a reason in error when
 * it fails. append builds the row from a UnitResult, flushes it and reports whether the stream is
 * still good.
 */
#include "station/results_csv.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <system_error>

#include "text/csv_text.h"
#include "text/utc_time.h"

namespace zorvik::station {
namespace {

// The names of the station's JSON result lines, so a script reads both alike.
constexpr const char* kHeader =
    "utc,result,port,adapter,serial,versionBefore,imageVersion,durationMs,repeats,code,text";

// A version that was never read is an empty field, as an unknown serial
// number is: the "?" of the result line is for people.
std::string knownVersion(const std::string& version) { return version == "?" ? std::string() : version; }

}  // namespace

std::unique_ptr<ResultsCsv> ResultsCsv::open(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  // A path that does not exist passes and is created; one that exists but is not a regular file,
  // such as a directory, is refused.
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
    error = "not a regular file";
    return nullptr;
  }
  errno = 0;
  std::ofstream file(path, std::ios::binary | std::ios::app);
  if (!file) {
    error = errno != 0 ? std::strerror(errno) : "cannot be opened for writing";
    return nullptr;
  }
  // After seeking to the end, tellp gives the file's size, so the header goes only into a new or
  // empty file.
  file.seekp(0, std::ios::end);
  if (file.tellp() == 0) file << kHeader << "\r\n" << std::flush;
  if (!file) {
    error = "cannot be written";
    return nullptr;
  }
  return std::unique_ptr<ResultsCsv>(new ResultsCsv(path, std::move(file)));
}

bool ResultsCsv::append(const UnitResult& r, std::chrono::system_clock::time_point at) {
  // A serial number of 0 (unknown) becomes an empty field.
  const std::string fields[] = {text::utcTimestamp(at),
                                resultWord(r.kind),
                                text::csvField(r.link),
                                text::csvField(r.adapter),
                                r.serialNumber == 0 ? std::string() : std::to_string(r.serialNumber),
                                knownVersion(r.versionBefore),
                                r.imageVersion,
                                std::to_string(r.duration.count()),
                                std::to_string(r.repeats),
                                std::to_string(r.code),
                                text::csvField(r.text)};
  std::string record = fields[0];
  for (std::size_t i = 1; i < std::size(fields); ++i) record += ',' + fields[i];
  // The flush after each row puts every result out at once, so the returned state covers this
  // write.
  file_ << record << "\r\n" << std::flush;
  return static_cast<bool>(file_);
}

}  // namespace zorvik::station
