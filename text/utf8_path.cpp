#include "text/utf8_path.h"

namespace zorvik::text {

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  // char8_t text is taken as UTF-8 on every platform.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace zorvik::text
