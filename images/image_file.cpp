/*
 * Reads firmware image files into a header and a list of record lines, and explains in words why a
 * file fails. readWholeFile loads the text under a size cap. parseImageText strips a BOM, reads
 * the eight header lines in order and keeps every line without "=" as a record line.
 * checkImageLines then confirms that those records decode and end with the end record. The fault
 * functions re-examine a line that failed, to name the reason, and loadCheckedImageFile chains all
 * of these, handing out the image only when every check passes.
 */
#include "images/image_file.h"

#include "images/protocol.h"
#include "images/record_codec.h"
#include "images/sending_order.h"
#include "text/utf8_path.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>

namespace zorvik::images {

namespace {

// A leading UTF-8 byte order mark; withoutBom drops it so the first header line starts with its
// key rather than with these three bytes.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Integer value of a header field: an optional sign and decimal digits, in the
// range of a 32-bit signed integer. Anything else - empty text, blanks, a
// trailing letter, a number too large for 32 bits - is a conversion error.
std::optional<std::int32_t> parseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint32_t magnitude = 0;
  // from_chars on an unsigned type accepts no sign, so "+-5" or "--5" fails, and a value past
  // 2^32-1 gives an out-of-range error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // A negative value may reach one more than INT32_MAX, so -2147483648 is accepted while
  // 2147483648 is refused; the 64-bit negation below cannot overflow.
  const std::uint32_t limit =
      static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) + (negative ? 1u : 0u);
  if (magnitude > limit) return std::nullopt;
  const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(value);
}

// The header fields keep the low 16 bits of the number read.
bool readNumber(const std::string& line, const std::string& key, std::uint16_t& field) {
  const std::optional<std::int32_t> value = parseInteger(headerValue(line, key));
  if (!value) return false;
  // For example, -1 becomes 0xFFFF and 70000 becomes 4464.
  field = static_cast<std::uint16_t>(static_cast<std::uint32_t>(*value) & 0xFFFF);
  return true;
}

// The eight header lines; nextLine gives an empty line past the end of the text.
bool readHeaderLines(const std::function<std::string()>& nextLine, ImageHeader& header) {
  const std::string bootloader = headerValue(nextLine(), "bootloader");
  header.bootloader = bootloader == "2" ? 2 : bootloader == "3" ? 3 : 0xFFFF;
  // The order of the nextLine calls fixes which key each line must carry; a line out of place
  // fails its readNumber, because headerValue needs the exact key.
  if (!readNumber(nextLine(), "bootloader version", header.bootloaderVersion)) return false;
  if (!readNumber(nextLine(), "class", header.deviceClass)) return false;
  if (!readNumber(nextLine(), "versionH", header.versionHigh)) return false;
  if (!readNumber(nextLine(), "versionL", header.versionLow)) return false;
  if (!readNumber(nextLine(), "platform", header.platform)) return false;
  if (!readNumber(nextLine(), "print", header.print)) return false;
  // The date is taken as text and may be empty; a missing date line does not fail the header.
  header.date = headerValue(nextLine(), "date");
  return true;
}

// Splits a text into lines: LF ends a line, and so does CR LF; a final line
// without a line end still counts.
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view text) : rest_(text) {}

  bool atEnd() const { return rest_.empty(); }

  std::string_view next() {
    const std::size_t lf = rest_.find('\n');
    std::string_view line = rest_.substr(0, lf);
    rest_.remove_prefix(lf == std::string_view::npos ? rest_.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

 private:
  std::string_view rest_;
};

std::string_view withoutBom(std::string_view text) {
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  return text;
}

bool parseHeader(std::string_view text, ImageHeader& header) {
  LineSplitter lines(text);
  // Past the end the lambda yields an empty line, so a short text fails at its first missing
  // number line.
  return readHeaderLines([&lines] { return std::string(lines.atEnd() ? std::string_view() : lines.next()); }, header);
}

// The whole file, or why it cannot be had. The size is checked before
// anything is read, and the read itself is bounded, so neither a huge file nor
// one that grows meanwhile (or a device that never ends) is pulled into memory.
ImageLoadResult readWholeFile(const std::string& fileName, std::string& text) {
  std::error_code error;
  const std::filesystem::path path = text::pathFromUtf8(fileName);
  if (!std::filesystem::is_regular_file(path, error)) return ImageLoadResult::Unreadable;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return ImageLoadResult::Unreadable;
  if (size > kMaxImageFileBytes) return ImageLoadResult::TooLarge;
  std::ifstream file(path, std::ios::binary);
  if (!file) return ImageLoadResult::Unreadable;
  std::vector<char> chunk(64 * 1024);
  text.clear();
  // The condition also takes the short last chunk, where read sets failbit but gcount is above
  // zero; text can therefore grow to at most one chunk past the limit before TooLarge is returned.
  while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || file.gcount() > 0) {
    text.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxImageFileBytes) return ImageLoadResult::TooLarge;
  }
  if (file.bad()) return ImageLoadResult::Unreadable;
  return ImageLoadResult::Loaded;
}

// The keys of header lines 2 to 7, whose values must be whole numbers.
constexpr const char* kNumberKeys[] = {"bootloader version", "class", "versionH", "versionL", "platform", "print"};

bool hasOuterBlank(std::string_view text) {
  return !text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '\t' || text.back() == '\t');
}

// What is wrong with header line `number` (2 to 7), which must read key=number.
std::string numberLineFault(const std::string& line, const std::string& key) {
  if (line.empty()) return "it is blank: the eight header lines follow one another, without blank lines";
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return "it has no \"=\": \"" + key + "=\" and a number belong here";
  const std::string found = line.substr(0, equals);
  // At its call in headerFault, readNumber has already failed, so either the key or the value is
  // wrong; the key is examined first.
  if (found != key) {
    if (hasOuterBlank(found)) return "its key \"" + found + "\" has a blank before or after it (blanks count)";
    return "its key is \"" + found + "\" where \"" + key + "\" belongs";
  }
  const std::string value = line.substr(equals + 1);
  if (hasOuterBlank(value)) return "its value \"" + value + "\" has a blank before or after it (blanks count)";
  return "its value \"" + value + "\" is not a whole number";
}

// Caps a line at 60 characters for a message, adding "..." when it is cut.
std::string shown(std::string_view line) { return std::string(line.substr(0, 60)) + (line.size() > 60 ? "..." : ""); }

}  // namespace

std::string headerValue(const std::string& line, const std::string& key) {
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return {};
  // compare returns 0 only when the text before "=" equals key in full, so "class " or "classes"
  // does not match "class".
  if (line.compare(0, equals, key) != 0) return {};
  return line.substr(equals + 1);
}

bool readImageHeader(std::istream& file, ImageHeader& header) {
  return readHeaderLines(
      [&file] {
        std::string line;
        if (!std::getline(file, line)) return std::string();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      },
      header);
}

HeaderFault headerFault(std::string_view text) {
  LineSplitter lines(text);
  for (int number = 1; number <= 7; ++number) {
    if (number > 1 && lines.atEnd()) {
      return {number, "", "the file ends here, before its eight header lines do"};
    }
    const std::string line(lines.atEnd() ? std::string_view() : lines.next());
    // A file whose lines end in CR alone reads as one long line.
    if (line.find('\r') != std::string::npos) {
      return {number, shown(line.substr(0, line.find('\r'))),
              "its line ends in a carriage return alone: lines must end in CR LF or LF"};
    }
    if (number == 1) continue;  // any first line is taken (as no known bootloader)
    const std::string key = kNumberKeys[number - 2];
    std::uint16_t ignored = 0;
    if (!readNumber(line, key, ignored)) return {number, shown(line), numberLineFault(line, key)};
  }
  return {};
}

ImageLoadResult parseImageText(std::string_view text, ImageHeader& header, std::vector<std::string>& lines) {
  lines.clear();
  text = withoutBom(text);
  if (!parseHeader(text, header)) return ImageLoadResult::BadHeader;
  // Header lines go by content, not by position: whatever holds "=" is dropped,
  // everything else - blank lines included - is a record line.
  for (LineSplitter splitter(text); !splitter.atEnd();) {
    const std::string_view line = splitter.next();
    if (line.find('=') == std::string_view::npos) lines.emplace_back(line);
  }
  return ImageLoadResult::Loaded;
}

ImageLoadResult loadImageFile(const std::string& fileName, ImageFile& image) {
  image = ImageFile{};
  std::string text;
  const ImageLoadResult read = readWholeFile(fileName, text);
  if (read != ImageLoadResult::Loaded) return read;
  return parseImageText(text, image.header, image.lines);
}

namespace {

// Why the last line is not the end record.
std::string endLineFault(const std::string& line) {
  const std::string fault = recordFault(line);
  if (!fault.empty()) return fault;
  RecordBytes record{};
  decodeRecord(line, record);
  if (record[kRecType] == protocol::kRecordTypeData) return "it is a data record: the file ends too early (cut short?)";
  return "it is a record of type " + std::to_string(record[kRecType]) + ", not the end record";
}

}  // namespace

ImageLinesCheck checkImageLines(const std::vector<std::string>& lines) {
  // Fewer than two lines cannot hold both a data line and the end record; for an empty list, last
  // is -1 and there is no fault text.
  if (lines.size() < 2 || lines.back() != protocol::kEndLine) {
    const int last = static_cast<int>(lines.size()) - 1;
    return {ImageLinesCheck::NoEndLine, last, lines.empty() ? std::string() : endLineFault(lines.back()), {}};
  }
  RecordBytes record{};
  bool anySent = false;
  std::vector<int> passedOver;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!decodeRecord(lines[i], record))
      return {ImageLinesCheck::BadRecord, static_cast<int>(i), recordFault(lines[i]), {}};
    const bool sent = lineRole(record) != LineRole::Skipped;
    anySent = anySent || sent;
    // Only skipped data records are collected, so the caller can warn that their bytes will not be
    // written; other skipped record types are ignored.
    if (!sent && record[kRecType] == protocol::kRecordTypeData) passedOver.push_back(static_cast<int>(i));
  }
  if (!anySent) return {ImageLinesCheck::NoDataLines, -1, {}, {}};
  return {ImageLinesCheck::Ok, -1, {}, std::move(passedOver)};
}

std::string recordFault(std::string_view line) {
  RecordBytes record{};
  if (decodeRecord(line, record)) return {};
  if (line.empty()) return "it is blank";
  if (line.front() != ':') return "it does not begin with \":\"";
  const std::string_view digits = line.substr(1);
  // Lower-case digits are named only when every character is a hex digit in one case or the other,
  // so a line mixing "g" and "a" gets the general message.
  if (digits.find_first_of("abcdef") != std::string_view::npos &&
      digits.find_first_not_of("0123456789ABCDEFabcdef") == std::string_view::npos) {
    return "its hexadecimal digits are lower case (only 0-9 and A-F are read)";
  }
  if (digits.find_first_not_of("0123456789ABCDEF") != std::string_view::npos) {
    return "it holds a character that is no hexadecimal digit";
  }
  // Decoding failed although every character is valid, so the length is checked next: 11
  // characters are the colon plus the five bytes of count, address, type and checksum.
  if (line.size() < 11) return "it is too short for a record";
  if (record[0] > protocol::kLineBytes) return "its byte count is above 64";
  // For example, a byte count of 16 needs 2*16+11 = 43 characters.
  if (line.size() != static_cast<std::size_t>(2 * record[0] + 11)) {
    return "its length does not fit its byte count of " + std::to_string(record[0]);
  }
  return "its checksum is wrong";
}

CheckedImageFile loadCheckedImageFile(const std::string& fileName) {
  CheckedImageFile checked;
  auto image = std::make_shared<ImageFile>();
  std::string text;
  checked.load = readWholeFile(fileName, text);
  if (checked.load != ImageLoadResult::Loaded) return checked;
  checked.load = parseImageText(text, image->header, image->lines);
  if (checked.load != ImageLoadResult::Loaded) {
    checked.header = headerFault(withoutBom(text));
    return checked;
  }
  int number = 0;
  for (LineSplitter splitter(withoutBom(text)); !splitter.atEnd();) {
    ++number;
    if (splitter.next().find('=') == std::string_view::npos) checked.fileLines.push_back(number);
  }
  checked.lines = checkImageLines(image->lines);
  // file stays null unless the records also pass; the load result and the line check are returned
  // either way.
  if (checked.lines.result == ImageLinesCheck::Ok) checked.file = std::move(image);
  return checked;
}

ImageLoadResult readImageFileHeader(const std::string& fileName, ImageHeader& header, HeaderFault* fault) {
  std::string text;
  const ImageLoadResult read = readWholeFile(fileName, text);
  if (read != ImageLoadResult::Loaded) return read;
  if (parseHeader(withoutBom(text), header)) return ImageLoadResult::Loaded;
  if (fault) *fault = headerFault(withoutBom(text));
  return ImageLoadResult::BadHeader;
}

}  // namespace zorvik::images
