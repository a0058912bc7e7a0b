// Why an image file the user chose cannot be sent (or its header shown). The
// reason is written once, for the command line and both windows alike: each
// front end puts it in its own sentence, but a person who meets the same file
// in two of them reads the same fault at the same place in it.
#pragma once

#include <string>
#include <vector>

#include "images/image_file.h"

namespace zorvik::session {

// Why `checked` cannot be sent whole, naming the header line or the record
// with its line in the file; empty when nothing stands in the way.
std::string imageFileProblem(const images::CheckedImageFile& checked);

// "record line 5 (counted from 0, header left out; line 14 of the file)":
// where a person finds a record in an editor.
std::string recordLineName(int index, const std::vector<int>& fileLines);

// The windows' sentence. fileName as the user knows it (the platform's own
// separators).
std::string imageFileFailure(const std::string& fileName, const images::CheckedImageFile& checked);

}  // namespace zorvik::session
