// The tests read machine lines with the reader the program uses.
#pragma once

#include "text/json_reader.h"

namespace zorvik::testing {

using text::JsonObject;
using text::JsonReader;
using text::JsonValue;

}  // namespace zorvik::testing
