/*
 * Turns the result of checking an image file into one sentence that says why the file cannot be
 * used. imageFileProblem looks at the load result first and at the record lines only for a file
 * that loaded, so a header fault hides any record fault. recordLineName maps a record index back
 * to its line in the file, and imageFileFailure wraps the reason in the windows' sentence.
 */
#include "session/image_file_failure.h"

namespace zorvik::session {
namespace {

std::string loadProblem(const images::CheckedImageFile& checked) {
  const images::HeaderFault& header = checked.header;
  switch (checked.load) {
    case images::ImageLoadResult::Unreadable:
      return "the file cannot be opened or read";
    case images::ImageLoadResult::TooLarge:
      return "the file is far larger than any firmware image";
    case images::ImageLoadResult::BadHeader:
      if (header.line == 0) return "its header is not a firmware image header";
      return "its header is not a firmware image header: line " + std::to_string(header.line) + " (\"" + header.text +
             "\"): " + header.fault;
    case images::ImageLoadResult::Loaded:
      break;
  }
  return {};
}

std::string linesProblem(const images::CheckedImageFile& checked) {
  const images::ImageLinesCheck& check = checked.lines;
  switch (check.result) {
    case images::ImageLinesCheck::NoEndLine:
      // A negative line means the check found no record line at all, so there is none to name.
      if (check.line < 0) return "its last line is not the end record :00000001FF (it holds no record line)";
      return "its last line is not the end record :00000001FF: " + recordLineName(check.line, checked.fileLines) +
             ": " + check.fault;
    case images::ImageLinesCheck::BadRecord:
      return recordLineName(check.line, checked.fileLines) + " is not a valid Intel HEX record: " + check.fault;
    case images::ImageLinesCheck::NoDataLines:
      return "it holds no data line to program (only address or short records), so an update would erase the "
             "logger's firmware and write nothing";
    case images::ImageLinesCheck::Ok:
      break;
  }
  return {};
}

}  // namespace

std::string recordLineName(int index, const std::vector<int>& fileLines) {
  std::string name = "record line " + std::to_string(index) + " (counted from 0, header left out";
  // The file line is added only for an index inside fileLines; for -1 the result is "record line
  // -1 (counted from 0, header left out)".
  if (index >= 0 && static_cast<std::size_t>(index) < fileLines.size()) {
    name += "; line " + std::to_string(fileLines[static_cast<std::size_t>(index)]) + " of the file";
  }
  return name + ")";
}

std::string imageFileProblem(const images::CheckedImageFile& checked) {
  if (checked.load != images::ImageLoadResult::Loaded) return loadProblem(checked);
  return linesProblem(checked);
}

std::string imageFileFailure(const std::string& fileName, const images::CheckedImageFile& checked) {
  std::string why = imageFileProblem(checked);
  // An empty reason, such as Loaded with lines Ok, still gets the words of an unreadable file, so
  // the sentence never ends in ": !".
  if (why.empty()) why = "the file cannot be opened or read";
  return "Aborted because image file \"" + fileName + "\" cannot be used: " + why + "!";
}

}  // namespace zorvik::session
