// Windows speaks UTF-16 (its wide calls, the window texts, the registry);
// everything of ours is UTF-8. This is the one conversion between them for
// the whole Windows build: the ports, the history, the command line and the
// window all use it, so a name read from the system and handed to another
// part of the program makes the round trip unchanged. Never the ANSI code
// page: it cannot hold most of the world's names.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>
#include <vector>

namespace zorvik::text {

// UTF-8 to UTF-16; a byte that is no UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// The program's arguments without its own path, as the system holds them
// (UTF-16, whatever the code page), converted once to UTF-8.
std::vector<std::string> programArguments();

}  // namespace zorvik::text

#endif
