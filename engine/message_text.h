// A text as a template and its arguments: "Update %1 succesfully completed."
// with "ZorvikB V6.26". The engine and the session write finished English
// texts (the report, the history, traces and JSON keep exactly those); a
// window that shows another language finds the template a text was made
// from, translates the template and puts the same arguments back in.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::engine {

struct MessageText {
  std::string id;  // the English template, "%1" to "%9" for the arguments
  std::vector<std::string> args;
  friend bool operator==(const MessageText&, const MessageText&) = default;
};

// `id` with each "%N" replaced by args[N-1], in one pass: an argument that
// itself holds "%1" (a port name may) is put in as it is. A "%" not followed
// by a digit, or by one with no argument, stays.
std::string formatMessage(std::string_view id, const std::vector<std::string>& args);

// Every way `text` is made from one of `ids` (in their order; arguments
// shortest first). An id without "%N" fits only its own text. A text put
// together from texts ("%1 (%2)") may fit more than one way; each of them
// formats back to `text`.
std::vector<MessageText> matchMessages(std::string_view text, std::span<const char* const> ids);
// The first of them; nothing when none fits.
std::optional<MessageText> matchMessage(std::string_view text, std::span<const char* const> ids);

// The templates of every text a run's events, the ends of a run and the
// reasons of a failure are worded with, the more particular before the more
// general, as matchMessage wants them.
std::span<const char* const> runTextIds();

}  // namespace zorvik::engine
