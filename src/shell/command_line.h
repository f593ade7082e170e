#pragma once
// What the command line asks for. Only whole, case-sensitive arguments
// count; anything else is ignored.

#include <string>
#include <vector>

namespace velka {

struct CommandLine {
  enum class Action { Run, Install, Uninstall } action = Action::Run;
  bool quiet = false;
};

// The arguments after the program path. "--install" wins over "--uninstall".
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace velka
