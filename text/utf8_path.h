// Every text of ours is UTF-8: options, port names, file names, the report,
// the history. The file system is reached from it in one way only, here:
// MinGW's library reads a plain std::string as text in the ANSI code page
// (and std::ifstream(std::string) opens with the ANSI call), which turns
// every name outside that code page into '?' and the names inside it into
// bytes SQLite and our output read as broken UTF-8. On Linux both are the
// identity.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvik::text {

// A UTF-8 file name as the file system's path (on Windows UTF-16).
std::filesystem::path pathFromUtf8(std::string_view utf8);

// A path back as UTF-8, for the report, the history and the options.
std::string utf8FromPath(const std::filesystem::path& path);

}  // namespace zorvik::text
