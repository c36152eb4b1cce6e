#pragma once
// The form of a viewer command: "KEXCMD" or "ZULCMD", a word, and after the
// first "=" an argument whose comma fields are the sub-arguments.
#include <optional>
#include <string>
#include <string_view>

namespace kex {

// Reports, links and outside callers use the first; the viewer's own
// handlers the second.
constexpr std::string_view kReportPrefix = "KEXCMD";
constexpr std::string_view kViewerPrefix = "ZULCMD";

struct ViewerCommand {
  bool ViewerPrefix = false;  // "ZULCMD" rather than "KEXCMD"
  // The text before the first "=" without the prefix, upper-cased, not
  // trimmed: a blank before "=" makes an unknown word.
  std::string Word;
  // Between the first and a second "=", case kept, not trimmed.
  std::string Argument;
  // Everything after the first "=": the words that take a text (an address,
  // a command, a search text) keep the "=" signs inside it.
  std::string Rest;

  // Comma field k (from 1) of Argument; "" when it has fewer.
  std::string Field(int k) const;
  // The number Argument begins with (0 when none).
  double Number() const;
};

// nullopt when `text` does not begin with either prefix (any letter case,
// nothing skipped before it).
std::optional<ViewerCommand> ParseViewerCommand(std::string_view text);

// The on/off reading of an argument: the number its first comma field
// begins with, exactly 0 off, exactly 1 on, anything else neither.
enum class OnOff { Off, On, Neither };
OnOff ReadOnOff(const ViewerCommand& command);

}  // namespace kex
