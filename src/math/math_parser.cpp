/*
 * Turns the text of a formula into a tree of MathNode by recursive descent over a buffer of code
 * points. parse() drives parse_list, which fills a row, deals with scripts, line breaks and
 * closers itself, and hands the rest to parse_atom. A backslash leads on to parse_command, whose
 * arguments come back through parse_list or parse_atom. They share one position, pos_, that moves
 * only forward, so arguments must be read in source order. depth_ bounds the recursion, and
 * literal_braces_ switches the list loop to plain characters inside a brace that lies too deep.
 */
#include "math/math_parser.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "base/utf.h"
#include "math/math_symbols.h"
#include "math/unicode_class.h"

namespace velka {
namespace {

// Why parse_list stopped. Only parse() looks at it, to tell the end of the input from a stray
// closer; the other callers ignore it, so a list ends at whichever closer comes first.
enum class Terminator { EndOfInput, ClosingBrace, Right, EnvironmentEnd };

// The commands the parser handles itself, looked up by name in one table.
enum class Command : uint8_t {
  // Not in kCommands: parse_command goes on to the big operators and symbols before it settles for
  // text.
  Other,
  Fraction,
  Binom,
  Sqrt,
  Boxed,
  Text,
  Dot,
  DoubleDot,
  Hat,
  Bar,
  Arrow,
  Tilde,
  Left,
  Begin,
  Quad,
  Qquad,
  ThinSpace,
  MedSpace,
  ThickSpace,
  Space,
  NoSpace,
  // The name itself is the symbol, so "\%" gives "%".
  Escaped,
  NoEffect,
};

struct CommandName {
  std::string_view name;
  Command command;
};

// Sorted by name for the binary search.
constexpr CommandName kCommands[] = {
    {" ", Command::Space},
    {"!", Command::NoSpace},
    {"#", Command::Escaped},
    {"$", Command::Escaped},
    {"%", Command::Escaped},
    {"&", Command::Escaped},
    {",", Command::ThinSpace},
    {":", Command::MedSpace},
    {";", Command::ThickSpace},
    {">", Command::MedSpace},
    {"Big", Command::NoEffect},
    {"Bigg", Command::NoEffect},
    {"Bigl", Command::NoEffect},
    {"Bigr", Command::NoEffect},
    {"_", Command::Escaped},
    {"bar", Command::Bar},
    {"begin", Command::Begin},
    {"big", Command::NoEffect},
    {"bigg", Command::NoEffect},
    {"bigl", Command::NoEffect},
    {"bigr", Command::NoEffect},
    {"binom", Command::Binom},
    {"boxed", Command::Boxed},
    {"cfrac", Command::Fraction},
    {"ddot", Command::DoubleDot},
    {"dfrac", Command::Fraction},
    {"displaystyle", Command::NoEffect},
    {"dot", Command::Dot},
    {"fbox", Command::Boxed},
    {"frac", Command::Fraction},
    {"hat", Command::Hat},
    {"left", Command::Left},
    {"limits", Command::NoEffect},
    {"mathbb", Command::Text},
    {"mathbf", Command::Text},
    {"mathcal", Command::Text},
    {"mathit", Command::Text},
    {"mathrm", Command::Text},
    {"mathsf", Command::Text},
    {"mbox", Command::Text},
    {"medspace", Command::MedSpace},
    {"nolimits", Command::NoEffect},
    {"operatorname", Command::Text},
    {"overline", Command::Bar},
    {"overrightarrow", Command::Arrow},
    {"qquad", Command::Qquad},
    {"quad", Command::Quad},
    {"sqrt", Command::Sqrt},
    {"text", Command::Text},
    {"textbf", Command::Text},
    {"textit", Command::Text},
    {"textrm", Command::Text},
    {"textstyle", Command::NoEffect},
    {"tfrac", Command::Fraction},
    {"thickspace", Command::ThickSpace},
    {"thinspace", Command::ThinSpace},
    {"tilde", Command::Tilde},
    {"vec", Command::Arrow},
    {"widehat", Command::Hat},
    {"widetilde", Command::Tilde},
    {"{", Command::Escaped},
    {"|", Command::Escaped},
    {"}", Command::Escaped},
};

// The comparison is strict, so a duplicate name fails as well as a misplaced one. Order is by
// byte: capitals come before "_", and "_" before small letters.
constexpr bool commands_sorted() {
  for (size_t i = 1; i < std::size(kCommands); ++i)
    if (!(kCommands[i - 1].name < kCommands[i].name)) return false;
  return true;
}
static_assert(commands_sorted());

Command command_of(std::string_view name) {
  // lower_bound gives the first name not less than the one sought, which need not be equal: "foo"
  // lands on "frac" and must still come out as Other.
  auto it = std::lower_bound(std::begin(kCommands), std::end(kCommands), name,
                             [](const CommandName& c, std::string_view n) { return c.name < n; });
  return it != std::end(kCommands) && it->name == name ? it->command : Command::Other;
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

std::string utf8_of(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// Nodes are built where they stay, in their row or under their parent, as a
// node is large and a formula has many.
void set_symbol(MathNode& n, char32_t c, MathClass cls) {
  // The character is appended, so n.text has to be empty on entry; the overload below replaces the
  // text instead.
  n.kind = MathNode::Kind::Symbol;
  append_utf8(n.text, c);
  n.math_class = cls;
}
void set_symbol(MathNode& n, std::string_view text, MathClass cls) {
  n.kind = MathNode::Kind::Symbol;
  n.text.assign(text);
  n.math_class = cls;
}
void set_space(MathNode& n, float em) {
  n.kind = MathNode::Kind::Space;
  n.em = em;
}

class Parser {
 public:
  explicit Parser(std::string_view source) {
    // A formula in a sentence is short: its characters are read into the
    // parser's own room rather than into a string of their own.
    if (source.size() > small_.size()) large_.resize(source.size());
    char32_t* room = source.size() > small_.size() ? large_.data() : small_.data();
    // s_ points into this object's own small_ or large_, so a Parser must stay where it was built:
    // a copy or move would leave the view on the old storage.
    s_ = std::u32string_view(room, to_scalars(source, room));
  }

  MathNode parse() {
    MathNode first;
    // A closer with nothing after it needs no wrapper: "a}" returns the row of a alone, while
    // "a}b" goes on below and gives a row holding two rows.
    if (parse_list(first) == Terminator::EndOfInput || pos_ >= s_.size()) return first;
    std::vector<MathNode> pieces;
    pieces.push_back(std::move(first));
    // Ends because a list that stops at a closer has consumed it, so each round moves pos_
    // forward.
    for (;;) {
      const Terminator t = parse_list(pieces.emplace_back());
      if (t == Terminator::EndOfInput || pos_ >= s_.size()) break;
    }
    return MathNode::row(std::move(pieces));
  }

 private:
  // Counts a level for as long as it lives, so every return path gives the level back.
  struct DepthGuard {
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
  };

  bool at_end() const { return pos_ >= s_.size(); }

  // How many groups, arguments and environments enclose the position: the
  // formula's own list does not count, and a group costs one level (the
  // list it opens), not two.
  int nesting() const { return depth_ - 1; }
  // With the limit at 64, the 64th nested "{" is met at nesting 63 and opens a group; the 65th is
  // met at 64 and stays a character.
  bool may_open_group() const { return nesting() < kMathMaxDepth; }

  void skip_white_space() {
    // ASCII without the table's call: formulas are mostly ASCII.
    const auto white = [](char32_t c) { return c < 0x80 ? c == ' ' || (c >= 0x09 && c <= 0x0D) : is_white_space(c); };
    while (pos_ < s_.size() && white(s_[pos_])) ++pos_;
  }

  // The command name starting at `at` (just after a backslash), unconsumed.
  std::u32string_view peek_name(size_t at) const {
    if (at >= s_.size()) return {};
    // A name is a run of letters or else one single character: "\alpha1" yields "alpha" and "\,x"
    // yields ",". A backslash at the very end yields an empty name.
    if (!is_ascii_letter(s_[at])) return std::u32string_view(s_).substr(at, 1);
    size_t end = at;
    while (end < s_.size() && is_ascii_letter(s_[end])) ++end;
    return std::u32string_view(s_).substr(at, end - at);
  }

  std::string read_name() {
    std::u32string_view name = peek_name(pos_);
    pos_ += name.size();
    return from_scalars(name);
  }

  // Parses a list into `out`, a node not yet set, up to what ends it.
  Terminator parse_list(MathNode& out) {
    DepthGuard guard(depth_);
    // An alias of out's own list, so a list without line breaks needs no further step: out is
    // already a finished Row.
    std::vector<MathNode>& row = out.items;
    row.reserve(4);  // nodes are large; most groups hold a few
    std::vector<MathNode> rows;
    bool broke = false;
    Terminator term = Terminator::EndOfInput;
    for (;;) {
      skip_white_space();
      if (at_end()) break;
      char32_t c = s_[pos_];
      if (literal_braces_ > 0 && c != '}') {
        // Inside a group kept as text, everything up to its "}" is text.
        literal_atom(row.emplace_back());
        continue;
      }
      // Has to come before the name tests, as peek_name would take the second backslash for a
      // one-character command.
      if (c == '\\' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\\') {
        pos_ += 2;
        rows.push_back(MathNode::row(std::move(row)));
        row.clear();
        broke = true;
        continue;
      }
      if (c == '\\') {
        // The whole run of letters is compared, so "\rightarrow" is not mistaken for "\right".
        std::u32string_view name = peek_name(pos_ + 1);
        if (name == U"end") {
          pos_ += 4;
          // Read only to step past it: the name is not matched against the one given to \begin.
          read_braced_text();
          term = Terminator::EnvironmentEnd;
          break;
        }
        if (name == U"right") {
          pos_ += 6;
          term = Terminator::Right;
          break;
        }
      } else if (c == '^' || c == '_') {
        parse_script(row, c == '^');
        continue;
      } else if (c == '}') {
        ++pos_;
        if (literal_braces_ > 0) {
          // Closes a brace that was kept as text because it lay too deep.
          --literal_braces_;
          set_symbol(row.emplace_back(), U'}', MathClass::Ordinary);
          continue;
        }
        term = Terminator::ClosingBrace;
        break;
      } else if (c == '&') {
        ++pos_;
        // Cells are not split into columns; the mark leaves just a gap between its neighbours in
        // the row.
        set_space(row.emplace_back(), 0.5f);
        continue;
      } else if (c == '\'') {
        ++pos_;
        set_symbol(row.emplace_back(), U'′', MathClass::Ordinary);
        continue;
      }
      // The reference stays valid during the call, because nested lists grow inside this node and
      // not in row.
      MathNode& atom = row.emplace_back();
      if (!parse_atom(atom)) row.pop_back();
    }
    if (broke) {
      // The last line must leave row before out is overwritten, since row lives inside out. It is
      // added even when empty, so "a \\" makes two rows, the second with no items.
      rows.push_back(MathNode::row(std::move(row)));
      out = MathNode::matrix(std::move(rows));
    }
    return term;
  }

  // A braced group when the next character opens one (and nesting allows),
  // else one atom; nothing found gives an empty row.
  void parse_group_or_atom(MathNode& out) {
    skip_white_space();
    if (!at_end() && s_[pos_] == '{' && may_open_group()) {
      ++pos_;
      parse_list(out);
      return;
    }
    parse_atom(out);  // nothing found leaves the empty row
  }

  void parse_script(std::vector<MathNode>& row, bool superscript) {
    ++pos_;
    auto script = std::make_unique<MathNode>();
    parse_group_or_atom(*script);
    // A script with nothing before it, as in "^2", gets an empty row as its base.
    if (row.empty()) row.emplace_back();
    MathNode& base = row.back();
    // In "x_i^2" the "_" wraps x in a Scripts node, and the "^" finds that node and fills its
    // other side. A second script on the same side replaces the first.
    if (base.kind != MathNode::Kind::Scripts) {
      auto inner = std::make_unique<MathNode>(std::move(base));
      // Moving out leaves plain fields such as kind and em as they were, so the slot is reset
      // before it becomes the Scripts node.
      base = MathNode();
      base.kind = MathNode::Kind::Scripts;
      base.base = std::move(inner);
    }
    (superscript ? base.sup : base.sub) = std::move(script);
  }

  // The result is not null even at the end of the input, so a Fraction built by parse_command has
  // both num and den.
  std::unique_ptr<MathNode> parse_argument() {
    auto n = std::make_unique<MathNode>();
    parse_group_or_atom(*n);
    return n;
  }

  // One atom into `out`, a node not yet set; false when the input has ended.
  bool parse_atom(MathNode& out) {
    skip_white_space();
    if (at_end()) return false;
    if (s_[pos_] == '{') {
      if (!may_open_group()) {
        literal_atom(out);
        return true;
      }
      ++pos_;
      parse_list(out);
      return true;
    }
    // A command costs a level of its own, so chains of them (\hat\hat...)
    // are bounded too.
    if (nesting() > kMathMaxDepth) {
      literal_atom(out);
      return true;
    }
    DepthGuard guard(depth_);
    char32_t c = s_[pos_++];
    switch (c) {
      case '(':
      case '[': set_symbol(out, c, MathClass::Opening); return true;
      case ')':
      case ']': set_symbol(out, c, MathClass::Closing); return true;
      case '<':
      case '=':
      case '>':
      case ':': set_symbol(out, c, MathClass::Relation); return true;
      case ',':
      case ';': set_symbol(out, c, MathClass::Punctuation); return true;
      case '+': set_symbol(out, U'+', MathClass::BinaryOperator); return true;
      case '-': set_symbol(out, U'−', MathClass::BinaryOperator); return true;
      case '*': set_symbol(out, U'∗', MathClass::BinaryOperator); return true;
      case '~': set_space(out, 0.33f); return true;
      case '\\': parse_command(out); return true;
      default: break;
    }
    // The run is taken as one atom, so "x^12" raises the whole 12.
    if (is_digit(c) || c == '.') {
      size_t start = pos_ - 1;
      while (pos_ < s_.size() && (is_digit(s_[pos_]) || s_[pos_] == '.')) ++pos_;
      out.kind = MathNode::Kind::Text;
      out.text = from_scalars(std::u32string_view(s_).substr(start, pos_ - start));
      return true;
    }
    set_symbol(out, c, MathClass::Ordinary);
    return true;
  }

  // Too deep to interpret: one character (or one command name) as it stands.
  void literal_atom(MathNode& out) {
    // Reads without a bounds check: callers make sure that a character is left.
    char32_t c = s_[pos_++];
    if (c == '\\') {
      out.kind = MathNode::Kind::Text;
      // The backslash is dropped. An escaped brace is consumed here as a name, so it does not
      // change literal_braces_.
      out.text = read_name();
      return;
    }
    if (c == '{') ++literal_braces_;
    set_symbol(out, c, MathClass::Ordinary);
  }

  void with_body(MathNode& n, MathNode::Kind kind) {
    n.kind = kind;
    n.body = parse_argument();
  }

  void accent(MathNode& n, AccentKind kind) {
    n.accent = kind;
    with_body(n, MathNode::Kind::Accent);
  }

  void parse_command(MathNode& n) {
    std::string name = read_name();
    switch (command_of(name)) {
      case Command::Fraction:
        n.kind = MathNode::Kind::Fraction;
        n.num = parse_argument();
        n.den = parse_argument();
        return;
      case Command::Binom: {
        // Drawn as a two-row matrix in parentheses, with no node kind of its own.
        std::vector<MathNode> rows(2);
        parse_group_or_atom(rows[0]);
        parse_group_or_atom(rows[1]);
        n = MathNode::delimited("(", ")", MathNode::matrix(std::move(rows)));
        return;
      }
      case Command::Sqrt:
        skip_white_space();
        // The index is skipped and not kept: "\sqrt[3]{x}" gives the same tree as "\sqrt{x}".
        // Without a "]" the skip runs to the end and the body is empty.
        if (!at_end() && s_[pos_] == '[') {
          while (pos_ < s_.size() && s_[pos_] != ']') ++pos_;
          if (pos_ < s_.size()) ++pos_;
        }
        return with_body(n, MathNode::Kind::Root);
      case Command::Boxed: return with_body(n, MathNode::Kind::Boxed);
      case Command::Text:
        n.kind = MathNode::Kind::Text;
        n.text = read_braced_text();
        return;
      case Command::Dot: return accent(n, AccentKind::Dot);
      case Command::DoubleDot: return accent(n, AccentKind::DoubleDot);
      case Command::Hat: return accent(n, AccentKind::Hat);
      case Command::Bar: return accent(n, AccentKind::Bar);
      case Command::Arrow: return accent(n, AccentKind::Arrow);
      case Command::Tilde: return accent(n, AccentKind::Tilde);
      case Command::Left: {
        // The three reads follow the source: delimiter, body up to its closer, delimiter. If the
        // input ends first, as in "\left(x", the right one comes back empty.
        std::string left = read_delimiter();
        MathNode body;
        parse_list(body);
        std::string right = read_delimiter();
        n = MathNode::delimited(std::move(left), std::move(right), std::move(body));
        return;
      }
      case Command::Begin: return parse_environment(n);
      case Command::Quad: return set_space(n, 1.0f);
      case Command::Qquad: return set_space(n, 2.0f);
      case Command::ThinSpace: return set_space(n, 0.17f);
      case Command::MedSpace: return set_space(n, 0.22f);
      case Command::ThickSpace: return set_space(n, 0.28f);
      case Command::Space: return set_space(n, 0.33f);
      case Command::NoSpace: return set_space(n, 0.0f);
      case Command::Escaped: return set_symbol(n, name, MathClass::Ordinary);
      case Command::NoEffect: return;  // the empty row
      case Command::Other: break;
    }
    // Names missing from every table, such as "\sin", end as Text of the name.
    if (auto op = lookup_math_big_operator(name)) {
      n.kind = MathNode::Kind::BigOp;
      n.text.assign(op->text);
      n.limits = op->limits;
      return;
    }
    if (auto sym = lookup_math_symbol(name)) return set_symbol(n, sym->text, sym->math_class);
    n.kind = MathNode::Kind::Text;
    n.text = std::move(name);
  }

  void parse_environment(MathNode& n) {
    std::string name = read_braced_text();
    // An array has a second braced argument, as in "\begin{array}{cc}", which is dropped here so
    // that it does not show up in the first row.
    if (name == "array") read_braced_text();
    MathNode inner;
    parse_list(inner);
    std::vector<MathNode> rows;
    // inner is a Matrix only if its list had a line break. A nested environment is an item within
    // a Row, so its rows are not taken for this one's.
    if (inner.kind == MathNode::Kind::Matrix)
      rows = std::move(inner.items);
    else
      rows.push_back(std::move(inner));
    MathNode m = MathNode::matrix(std::move(rows));
    // A view into name, which has to outlive the comparisons below.
    std::string_view base = strip_star_suffix(name);
    if (base == "pmatrix")
      n = MathNode::delimited("(", ")", std::move(m));
    else if (base == "bmatrix")
      n = MathNode::delimited("[", "]", std::move(m));
    else if (base == "vmatrix")
      n = MathNode::delimited("|", "|", std::move(m));
    else if (base == "cases")
      n = MathNode::delimited("{", "", std::move(m));
    else
      n = std::move(m);
  }

  // Empty means that no delimiter is drawn: for ".", for an unknown command and at the end of the
  // input. Note that "\|" is the double bar here but a single one as an ordinary symbol.
  std::string read_delimiter() {
    skip_white_space();
    if (at_end()) return {};
    char32_t c = s_[pos_++];
    if (c == '.') return {};
    if (c != '\\') return utf8_of(c);
    std::string name = read_name();
    if (name == "}" || name == "rbrace") return "}";
    if (name == "{" || name == "lbrace") return "{";
    if (name == "|" || name == "Vert") return "‖";
    if (auto sym = lookup_math_symbol(name)) return std::string(sym->text);
    return {};
  }

  // Takes the characters uninterpreted, inner braces included: "{a{b}c}" gives "a{b}c". Without an
  // opening brace it returns empty and consumes only white space. It counts braces in a loop, so
  // depth costs no stack.
  std::string read_braced_text() {
    skip_white_space();
    if (at_end() || s_[pos_] != '{') return {};
    size_t start = ++pos_;
    size_t nesting = 1;
    while (pos_ < s_.size()) {
      char32_t c = s_[pos_];
      if (c == '{') {
        ++nesting;
      } else if (c == '}' && --nesting == 0) {
        std::string text = from_scalars(std::u32string_view(s_).substr(start, pos_ - start));
        ++pos_;
        return text;
      }
      ++pos_;
    }
    return from_scalars(std::u32string_view(s_).substr(start));
  }

  std::array<char32_t, 128> small_;
  std::u32string large_;
  std::u32string_view s_;
  size_t pos_ = 0;
  int depth_ = 0;
  // Number of "{" kept as symbols and still open. While it is above zero, parse_list takes each
  // "}" as text and counts down instead of ending its list.
  size_t literal_braces_ = 0;
};

}  // namespace

std::string_view strip_star_suffix(std::string_view name) {
  while (!name.empty() && name.back() == '*') name.remove_suffix(1);
  return name;
}

MathNode parse_math(std::string_view source) { return Parser(source).parse(); }

}  // namespace velka
