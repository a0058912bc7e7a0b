/*
 * Converts between templates with "%1" to "%9" placeholders and finished texts. formatMessage
 * fills a template in one left-to-right pass. matchMessages runs each template through fits, a
 * backtracking matcher that walks template and text together; at an unbound placeholder it tries
 * every length of text and recurses on the rest. matchMessage takes the first result, so the order
 * of runTextIds decides which reading wins when several fit.
 */
#include "engine/message_text.h"

#include <array>
#include <cctype>

namespace zorvik::engine {
namespace {

// "%N" at `at`: N (1-9), else 0.
int placeholderAt(std::string_view id, std::size_t at) {
  // A "%" at the end of the id, or before "0" or a non-digit, is literal: the trailing "%" of
  // "Progress %1%" only matches a "%" in the text.
  if (at + 1 >= id.size() || id[at] != '%') return 0;
  const char digit = id[at + 1];
  return digit >= '1' && digit <= '9' ? digit - '0' : 0;
}

// Every way text[t..] fits id[i..] with the arguments set so far, each
// passed to `found`; an argument that appears twice must be the same twice.
// Arguments are tried shortest first.
template <class Found>
void fits(std::string_view text, std::size_t t, std::string_view id, std::size_t i, std::vector<std::string>& args,
          std::vector<bool>& set, const Found& found) {
  while (i < id.size()) {
    const int n = placeholderAt(id, i);
    if (n == 0) {
      // A literal character must equal the text's character, or this branch ends without a result.
      if (t >= text.size() || text[t] != id[i]) return;
      ++t;
      ++i;
      continue;
    }
    const auto slot = static_cast<std::size_t>(n - 1);
    // args and set grow to the highest slot seen, so an id using only "%3" leaves slots 1 and 2
    // empty and unset.
    if (args.size() <= slot) {
      args.resize(slot + 1);
      set.resize(slot + 1, false);
    }
    // A bound argument must recur verbatim: "%1 (%1)" fits "a (a)" but not "a (b)".
    if (set[slot]) {
      if (text.substr(t, args[slot].size()) != args[slot]) return;
      t += args[slot].size();
      i += 2;
      continue;
    }
    set[slot] = true;
    // end runs from t up to the text's end, so an empty argument is tried first and results come
    // out shortest first.
    for (std::size_t end = t; end <= text.size(); ++end) {
      args[slot] = std::string(text.substr(t, end - t));
      // For "Class %1 [%2]" and "Class 7 [A]", %1 tries "", "7", "7 " and so on; only "7" lets "
      // [" match next, and then %2 = "A" leaves "]" to end both strings.
      fits(text, end, id, i + 2, args, set, found);
    }
    // Unbinding before returning lets the caller's next try of an earlier slot start with this
    // slot free again.
    set[slot] = false;
    return;
  }
  // A match counts only when text and id end together; found receives the arguments as they stand,
  // and the caller copies them.
  if (t == text.size()) found(args);
}

// Every template below is the exact wording of the code that writes the
// text; engine_tests hold each one against its writer.
constexpr const char* const kRunTextIds[] = {
    // A run's events.
    "Update %1 succesfully completed.",
    "Update %1, %2, BL%3",
    "Check %1, %2, BL%3",
    "Progress %1%",
    "Aborted because programming error at line %1 !",
    "Aborted because conversion error at line  %1 !",
    "Repeat update because communication error!",
    "Class %1 [%2]",
    "Version %1",
    "Platform %1 [%2]",
    "Print %1 [%2]",
    "Info %1",
    "Update class %1 [%2]",
    "Update Info %1",
    "Vector table is saved.",
    "Vector table is programmed.",
    "Start at serial port \"%1\"",
    // The errors that end a run.
    "Aborted because serial port \"%1\" is not ready!",
    "Aborted because error when reading/writing to serial port!",
    "Process cancelled!",
    "Aborted because no update is available for this logger!",
    "Aborted because the logger is not ready!",
    "Aborted because last line is wrong !",
    "Aborted because conversion error!",
    "Repeat because programming error!",
    "Update was not successfull!",
    "Aborted because the logger transmitted an invalid answer!",
    "There is no update available or the logger has another update ID!",
    "Aborted because another logger answers on serial port \"%1\"!",
    "Only read update info!",
    "Not updated because the logger already runs the newest firmware!",
    "Fatal Exception has occurred!",
    // Where a failed update leaves the logger.
    "The logger is left in its bootloader without working firmware: update it again (it is found in its "
    "bootloader and finished)",
    "The logger is left in its bootloader; it does not measure until an update finishes it",
    // Why a run failed and what fixes it.
    "no such port",
    "is the adapter plugged in? %1",
    "another program holds the port",
    "close the program that uses it (a terminal program, another updater) and try again",
    "no permission to open the port",
    "install the package's rule (sudo apt install ./zorvik-updater_*.deb) or add yourself to the group that owns "
    "the port and log in again",
    "this is no serial port",
    "name the logger's port: %1",
    "the port refused 9600 baud, 8 data bits, no parity",
    "plug the adapter in again; if that does not help, its driver cannot do these settings: use the logger's own "
    "USB cable",
    "the port stopped working (a hang-up, or the adapter was pulled out)",
    "check that the adapter is plugged in firmly, plug it in again and start once more",
    "no answer at all",
    "is the logger switched on and the cable in?",
    "the logger's answer broke off",
    "check the cable; close any other program that reads the port",
    "the logger's answer arrived damaged",
    "a noisy or long cable, a wrong baud rate or another program on the port: use the logger's own cable and close "
    "other programs that use the port",
    "the logger refused the command",
    "switch the logger off and on again, then start once more",
    "a line came back changed from the logger",
    "the cable disturbs the data: use the logger's own cable, keep it away from motors and power lines, then start "
    "once more",
    "no logger answers on %1",
    "is this the logger's port?",
    "choose the port from the list; Check port shows what is wrong",
    "see zorvik-updater-cli --list-ports",
    "none of the images fits this logger's hardware (%1)",
    "it needs an image made for this platform and print; ask for one and send it in service mode",
    "another logger answers on %1",
    "connect the logger this update began with and update it again; update the other one on its own",
    // How the texts above are put together: a reason with the system's own
    // words, a status with a hint, the final message's cause and fix.
    "Cause: %1",
    "Fix: %1",
    "%1 (%2: %3)",
    "%1 (%2)",
};

}  // namespace

std::string formatMessage(std::string_view id, const std::vector<std::string>& args) {
  std::string text;
  text.reserve(id.size());
  for (std::size_t i = 0; i < id.size();) {
    const int n = placeholderAt(id, i);
    // A placeholder with no argument falls to the else branch and is copied one character at a
    // time, so "%2" with one argument stays "%2"; inserted arguments are never rescanned.
    if (n != 0 && static_cast<std::size_t>(n) <= args.size()) {
      text += args[static_cast<std::size_t>(n - 1)];
      i += 2;
    } else {
      text += id[i++];
    }
  }
  return text;
}

std::vector<MessageText> matchMessages(std::string_view text, std::span<const char* const> ids) {
  std::vector<MessageText> all;
  for (const char* id : ids) {
    // Fresh args and set for each id keep bindings from leaking between templates; every fit of
    // every id is kept, in id order.
    std::vector<std::string> args;
    std::vector<bool> set;
    fits(text, 0, id, 0, args, set, [&](const std::vector<std::string>& found) { all.push_back({id, found}); });
  }
  return all;
}

std::optional<MessageText> matchMessage(std::string_view text, std::span<const char* const> ids) {
  std::vector<MessageText> all = matchMessages(text, ids);
  if (all.empty()) return std::nullopt;
  // The first fit is the earliest id in the list, with its shortest-first split.
  return std::move(all.front());
}

// A view of the static template array, valid for the whole program.
std::span<const char* const> runTextIds() { return kRunTextIds; }

}  // namespace zorvik::engine
