// Built only by the check that a dropped result is refused: once as written
// (the result handled, which must compile) and once with DROP_THE_RESULT,
// which must not.
#include <string>

#include "base/checked.h"

namespace velka {

Checked<int, std::string> parse_digit(char c) {
  if (c < '0' || c > '9') return std::unexpected(std::string("not a digit"));
  return c - '0';
}

int use_it() {
#ifdef DROP_THE_RESULT
  parse_digit('7');
  return 0;
#else
  const auto r = parse_digit('7');
  return r ? *r : -1;
#endif
}

}  // namespace velka
