// The log's form of each address beside a browser's reading of it: Node's
// URL parser (the WHATWG URL standard) finds the host, user part, query,
// fragment and path, and the log must name the host and show none of the
// rest. Skipped where node is not installed.

#include <gtest/gtest.h>

#include <sstream>

#include "json/json.h"
#include "loggable_cases.h"
#include "net/url.h"
#include "support/support.h"

namespace velka {
namespace {

TEST(LoggableAddressReference, NamesTheHostABrowserReadsAndNoneOfWhatItCarries) {
  if (test::command_output("command -v node").empty()) GTEST_SKIP() << "node is not installed";
  std::string cases = "[";
  for (const auto table : test::kLoggedAddressTables) {
    for (const auto& [address, expected] : table) {
      if (cases.size() > 1) cases += ",";
      cases += "[";
      json::append_string(cases, address);
      cases += ",";
      json::append_string(cases, loggable_address(address));
      cases += "]";
    }
  }
  cases += "]";
  test::TempDir dir;
  test::write_file(dir.path() / "cases.json", cases);
  const std::string output = test::command_output(
      "node '" + (test::source_dir() / "tests" / "net" / "loggable_reference.js").string() + "' '" +
      (dir.path() / "cases.json").string() + "'");

  std::istringstream lines(output);
  std::string line, differences;
  int read = 0;
  while (std::getline(lines, line)) {
    if (line.starts_with("read ")) read = std::stoi(line.substr(5));
    else differences += line + "\n";
  }
  EXPECT_GT(read, 0) << "node read no address:\n" << output;
  EXPECT_TRUE(differences.empty()) << differences;
}

}  // namespace
}  // namespace velka
