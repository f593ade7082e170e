// Checks the symbol and big-operator tables against an independent reference:
// the code points KaTeX renders for the same command names. KaTeX comes from
// the npm registry into build/npm (tools/install-deps.sh); without it the
// test is skipped.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "math/math_symbols.h"
#include "math/unicode_class.h"
#include "support/support.h"

namespace velka {
namespace {

// Where our choice differs from KaTeX's on purpose.
struct KnownDifference {
  // Command name without its backslash, the key used for the lookup.
  const char* name;
  // What KaTeX renders for the name; the entry excuses this exact text and no other.
  const char* katex;
  const char* why;
};

// An entry has to stay true: the test fails if KaTeX renders something other than the text listed,
// or comes to agree with ours.
constexpr KnownDifference kKnown[] = {
    {"epsilon", "ϵ", "the ordinary Greek letter ε that readers expect; the lunate form is missing from many UI fonts"},
    {"phi", "ϕ", "one phi for both commands, the letter U+03C6 every text font draws"},
    {"vartheta", "ϑ", "one theta for both commands, the letter U+03B8 every text font draws"},
    {"vert", "∣", "the typed vertical bar U+007C, as for |x| written directly; U+2223 is \\mid, a relation"},
    {"Vert", "∥", "U+2016 double vertical line, the norm bar (also the \\| delimiter); U+2225 is \\parallel"},
    {"cdot", "⋅", "U+00B7, present in every text font and an operator to the plain-text rules"},
    {"iff", "⟺", "the short arrow U+21D4, which sits better in a line of text"},
    {"implies", "⟹", "the short arrow U+21D2, which sits better in a line of text"},
};

// Applied to KaTeX's output only. It works on whole scalars, so a character of several bytes is
// dropped or kept as a unit.
std::string without_spacing(std::string_view text) {
  std::u32string out;
  for (char32_t c : to_scalars(text))
    if (!is_white_space(c) && c != 0x2061) out.push_back(c);  // U+2061: function application
  return from_scalars(out);
}

TEST(KatexSymbols, EveryMappedNameAgreesWithKatexOrIsAKnownDifference) {
  std::filesystem::path npm = test::source_dir() / "build" / "npm";
  if (!std::filesystem::exists(npm / "node_modules" / "katex" / "package.json"))
    GTEST_SKIP() << "katex is not installed in " << npm << " (tools/install-deps.sh installs it)";

  std::map<std::string, std::string> ours;
  for (const MathSymbol& s : math_symbol_table()) ours[std::string(s.name)] = s.text;
  // Loaded second, so a name present in both tables would be compared by its big-operator text.
  for (const MathBigOperator& op : math_big_operator_table()) ours[std::string(op.name)] = op.text;

  test::TempDir dir;
  std::string names;
  for (const auto& [name, text] : ours) names += name + "\n";
  test::write_file(dir.path() / "names.txt", names);

  // Single quotes keep a path with spaces together as one shell argument. The script receives the
  // npm folder first and then the file of names.
  std::string command = "node '" + (test::source_dir() / "tests" / "math" / "katex_symbols.js").string() + "' '" +
                        npm.string() + "' '" + (dir.path() / "names.txt").string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe) << command;
  std::string output;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  // The output is read to its end first, so node cannot stay blocked on a full pipe; pclose then
  // waits for it and gives its exit status.
  ASSERT_EQ(pclose(pipe), 0) << "node failed: " << command;

  std::map<std::string, std::string> theirs;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    // The part before the first tab is the name, the rest is the rendered text.
    theirs[line.substr(0, tab)] = without_spacing(line.substr(tab + 1));
  }
  ASSERT_EQ(theirs.size(), ours.size());

  std::map<std::string, const KnownDifference*> known;
  for (const KnownDifference& k : kKnown) known[k.name] = &k;

  // Gathered over the whole map, so that one run reports every disagreement instead of stopping at
  // the first.
  std::string unexpected, stale;
  for (const auto& [name, text] : ours) {
    // A name absent from KaTeX's output is inserted here with empty text, so it shows up as a
    // difference from ours.
    const std::string& katex = theirs[name];
    auto k = known.find(name);
    if (katex == text) {
      if (k != known.end()) stale += "  " + name + " now agrees with KaTeX\n";
      continue;
    }
    // For cdot, ours is U+00B7 and KaTeX's is U+22C5: the two differ, but the entry lists U+22C5,
    // so the name passes.
    if (k != known.end() && katex == k->second->katex) continue;
    unexpected += "  \\" + name + ": ours " + text + ", KaTeX " + katex + "\n";
  }
  EXPECT_TRUE(unexpected.empty()) << "differences from KaTeX without a reason:\n" << unexpected;
  EXPECT_TRUE(stale.empty()) << "listed differences that are gone:\n" << stale;
}

}  // namespace
}  // namespace velka
