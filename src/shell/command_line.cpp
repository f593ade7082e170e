/*
 * Turns the arguments into one action and a quiet flag by searching the whole list, so their order
 * and repeats make no difference.
 */
#include "shell/command_line.h"

#include <algorithm>

namespace velka {

CommandLine parse_command_line(const std::vector<std::string>& args) {
  auto has = [&](const char* flag) { return std::find(args.begin(), args.end(), flag) != args.end(); };
  CommandLine line;
  line.quiet = has("--quiet");
  if (has("--install"))
    line.action = CommandLine::Action::Install;
  else if (has("--uninstall"))
    line.action = CommandLine::Action::Uninstall;
  return line;
}

}  // namespace velka
