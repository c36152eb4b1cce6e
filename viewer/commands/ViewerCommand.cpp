/*
 * Splits a command text into prefix, word and arguments. Letter case is ignored for prefix and
 * word and kept for the arguments.
 */
#include "viewer/commands/ViewerCommand.h"

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/TextFile.h"

namespace kex {

std::string ViewerCommand::Field(int k) const { return NthField(Argument, k, ","); }

double ViewerCommand::Number() const { return NumberFromText(Argument); }

std::optional<ViewerCommand> ParseViewerCommand(std::string_view text) {
  // Both prefixes are six characters long, so one length serves for either.
  if (text.size() < kReportPrefix.size()) return std::nullopt;
  std::string prefix = Upper(std::string(text.substr(0, kReportPrefix.size())));
  if (prefix != kReportPrefix && prefix != kViewerPrefix) return std::nullopt;
  ViewerCommand c;
  c.ViewerPrefix = prefix == kViewerPrefix;
  size_t equals = text.find('=');
  std::string_view head = text.substr(0, equals);
  // A matched prefix holds no "=", so `head` is never shorter than it. "kexcmdZoom=150" gives the
  // word ZOOM.
  c.Word = Upper(std::string(head.substr(kReportPrefix.size())));
  if (equals != std::string_view::npos) {
    c.Rest = std::string(text.substr(equals + 1));
    // "KEXCMDFIND=a=b" gives Rest "a=b" and Argument "a".
    c.Argument = c.Rest.substr(0, c.Rest.find('='));
  }
  return c;
}

OnOff ReadOnOff(const ViewerCommand& command) {
  double v = NumberFromText(command.Field(1));
  if (v == 0) return OnOff::Off;
  if (v == 1) return OnOff::On;
  return OnOff::Neither;
}

}  // namespace kex
