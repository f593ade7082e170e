#include "math/math_parser.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "math/math_symbols.h"
#include "math/unicode_class.h"

namespace velka {
namespace {

enum class Terminator { EndOfInput, ClosingBrace, Right, EnvironmentEnd };

struct ListResult {
  MathNode node;
  Terminator terminator;
};

// The commands the parser handles itself, looked up by name in one table.
enum class Command : uint8_t {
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

constexpr bool commands_sorted() {
  for (size_t i = 1; i < std::size(kCommands); ++i)
    if (!(kCommands[i - 1].name < kCommands[i].name)) return false;
  return true;
}
static_assert(commands_sorted());

Command command_of(std::string_view name) {
  auto it = std::lower_bound(std::begin(kCommands), std::end(kCommands), name,
                             [](const CommandName& c, std::string_view n) { return c.name < n; });
  return it != std::end(kCommands) && it->name == name ? it->command : Command::Other;
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

std::string utf8_of(char32_t c) { return from_scalars(std::u32string_view(&c, 1)); }

std::unique_ptr<MathNode> own(MathNode n) { return std::make_unique<MathNode>(std::move(n)); }

class Parser {
 public:
  explicit Parser(std::string_view source) : s_(to_scalars(source)) {}

  MathNode parse() {
    std::vector<MathNode> pieces;
    for (;;) {
      ListResult r = parse_list();
      pieces.push_back(std::move(r.node));
      if (r.terminator == Terminator::EndOfInput || pos_ >= s_.size()) break;
    }
    if (pieces.size() == 1) return std::move(pieces.front());
    return MathNode::row(std::move(pieces));
  }

 private:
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
  bool may_open_group() const { return nesting() < kMathMaxDepth; }

  void skip_white_space() {
    while (pos_ < s_.size() && is_white_space(s_[pos_])) ++pos_;
  }

  // The command name starting at `at` (just after a backslash), unconsumed.
  std::u32string_view peek_name(size_t at) const {
    if (at >= s_.size()) return {};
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

  ListResult parse_list() {
    DepthGuard guard(depth_);
    std::vector<MathNode> row;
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
        row.push_back(literal_atom());
        continue;
      }
      if (c == '\\' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\\') {
        pos_ += 2;
        rows.push_back(MathNode::row(std::move(row)));
        row.clear();
        broke = true;
        continue;
      }
      if (c == '\\') {
        std::u32string_view name = peek_name(pos_ + 1);
        if (name == U"end") {
          pos_ += 4;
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
          row.push_back(MathNode::symbol("}", MathClass::Ordinary));
          continue;
        }
        term = Terminator::ClosingBrace;
        break;
      } else if (c == '&') {
        ++pos_;
        row.push_back(MathNode::space(0.5f));
        continue;
      } else if (c == '\'') {
        ++pos_;
        row.push_back(MathNode::symbol("′", MathClass::Ordinary));
        continue;
      }
      if (std::optional<MathNode> atom = parse_atom()) row.push_back(std::move(*atom));
    }
    if (broke) {
      rows.push_back(MathNode::row(std::move(row)));
      return {MathNode::matrix(std::move(rows)), term};
    }
    return {MathNode::row(std::move(row)), term};
  }

  // A braced group when the next character opens one (and nesting allows),
  // else one atom; nothing found gives an empty row.
  MathNode parse_group_or_atom() {
    skip_white_space();
    if (!at_end() && s_[pos_] == '{' && may_open_group()) {
      ++pos_;
      return parse_list().node;
    }
    std::optional<MathNode> atom = parse_atom();
    return atom ? std::move(*atom) : MathNode::row();
  }

  void parse_script(std::vector<MathNode>& row, bool superscript) {
    ++pos_;
    MathNode script = parse_group_or_atom();
    MathNode base;
    if (!row.empty()) {
      base = std::move(row.back());
      row.pop_back();
    }
    if (base.kind != MathNode::Kind::Scripts) {
      MathNode scripts;
      scripts.kind = MathNode::Kind::Scripts;
      scripts.base = own(std::move(base));
      base = std::move(scripts);
    }
    (superscript ? base.sup : base.sub) = own(std::move(script));
    row.push_back(std::move(base));
  }

  MathNode parse_argument() { return parse_group_or_atom(); }

  std::optional<MathNode> parse_atom() {
    skip_white_space();
    if (at_end()) return std::nullopt;
    if (s_[pos_] == '{') {
      if (!may_open_group()) return literal_atom();
      ++pos_;
      return parse_list().node;
    }
    // A command costs a level of its own, so chains of them (\hat\hat...)
    // are bounded too.
    if (nesting() > kMathMaxDepth) return literal_atom();
    DepthGuard guard(depth_);
    char32_t c = s_[pos_++];
    switch (c) {
      case '(':
      case '[': return MathNode::symbol(utf8_of(c), MathClass::Opening);
      case ')':
      case ']': return MathNode::symbol(utf8_of(c), MathClass::Closing);
      case '<':
      case '=':
      case '>':
      case ':': return MathNode::symbol(utf8_of(c), MathClass::Relation);
      case ',':
      case ';': return MathNode::symbol(utf8_of(c), MathClass::Punctuation);
      case '+': return MathNode::symbol("+", MathClass::BinaryOperator);
      case '-': return MathNode::symbol("−", MathClass::BinaryOperator);
      case '*': return MathNode::symbol("∗", MathClass::BinaryOperator);
      case '~': return MathNode::space(0.33f);
      case '\\': return parse_command();
      default: break;
    }
    if (is_digit(c) || c == '.') {
      size_t start = pos_ - 1;
      while (pos_ < s_.size() && (is_digit(s_[pos_]) || s_[pos_] == '.')) ++pos_;
      return MathNode::text_node(from_scalars(std::u32string_view(s_).substr(start, pos_ - start)));
    }
    return MathNode::symbol(utf8_of(c), MathClass::Ordinary);
  }

  // Too deep to interpret: one character (or one command name) as it stands.
  MathNode literal_atom() {
    char32_t c = s_[pos_++];
    if (c == '\\') return MathNode::text_node(read_name());
    if (c == '{') ++literal_braces_;
    return MathNode::symbol(utf8_of(c), MathClass::Ordinary);
  }

  MathNode accent(AccentKind kind) {
    MathNode n;
    n.kind = MathNode::Kind::Accent;
    n.accent = kind;
    n.body = own(parse_argument());
    return n;
  }

  MathNode with_body(MathNode::Kind kind) {
    MathNode n;
    n.kind = kind;
    n.body = own(parse_argument());
    return n;
  }

  MathNode parse_command() {
    std::string name = read_name();
    switch (command_of(name)) {
      case Command::Fraction: {
        MathNode n;
        n.kind = MathNode::Kind::Fraction;
        n.num = own(parse_argument());
        n.den = own(parse_argument());
        return n;
      }
      case Command::Binom: {
        std::vector<MathNode> rows;
        rows.push_back(parse_argument());
        rows.push_back(parse_argument());
        return MathNode::delimited("(", ")", MathNode::matrix(std::move(rows)));
      }
      case Command::Sqrt:
        skip_white_space();
        if (!at_end() && s_[pos_] == '[') {
          while (pos_ < s_.size() && s_[pos_] != ']') ++pos_;
          if (pos_ < s_.size()) ++pos_;
        }
        return with_body(MathNode::Kind::Root);
      case Command::Boxed: return with_body(MathNode::Kind::Boxed);
      case Command::Text: return MathNode::text_node(read_braced_text());
      case Command::Dot: return accent(AccentKind::Dot);
      case Command::DoubleDot: return accent(AccentKind::DoubleDot);
      case Command::Hat: return accent(AccentKind::Hat);
      case Command::Bar: return accent(AccentKind::Bar);
      case Command::Arrow: return accent(AccentKind::Arrow);
      case Command::Tilde: return accent(AccentKind::Tilde);
      case Command::Left: {
        std::string left = read_delimiter();
        MathNode body = parse_list().node;
        std::string right = read_delimiter();
        return MathNode::delimited(std::move(left), std::move(right), std::move(body));
      }
      case Command::Begin: return parse_environment();
      case Command::Quad: return MathNode::space(1.0f);
      case Command::Qquad: return MathNode::space(2.0f);
      case Command::ThinSpace: return MathNode::space(0.17f);
      case Command::MedSpace: return MathNode::space(0.22f);
      case Command::ThickSpace: return MathNode::space(0.28f);
      case Command::Space: return MathNode::space(0.33f);
      case Command::NoSpace: return MathNode::space(0.0f);
      case Command::Escaped: return MathNode::symbol(name, MathClass::Ordinary);
      case Command::NoEffect: return MathNode::row();
      case Command::Other: break;
    }
    if (auto op = lookup_math_big_operator(name)) return MathNode::big_op(std::string(op->text), op->limits);
    if (auto sym = lookup_math_symbol(name)) return MathNode::symbol(std::string(sym->text), sym->math_class);
    return MathNode::text_node(std::move(name));
  }

  MathNode parse_environment() {
    std::string name = read_braced_text();
    if (name == "array") read_braced_text();
    MathNode inner = parse_list().node;
    std::vector<MathNode> rows;
    if (inner.kind == MathNode::Kind::Matrix)
      rows = std::move(inner.items);
    else
      rows.push_back(std::move(inner));
    MathNode m = MathNode::matrix(std::move(rows));
    std::string_view base = strip_star_suffix(name);
    if (base == "pmatrix") return MathNode::delimited("(", ")", std::move(m));
    if (base == "bmatrix") return MathNode::delimited("[", "]", std::move(m));
    if (base == "vmatrix") return MathNode::delimited("|", "|", std::move(m));
    if (base == "cases") return MathNode::delimited("{", "", std::move(m));
    return m;
  }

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

  std::u32string s_;
  size_t pos_ = 0;
  int depth_ = 0;
  size_t literal_braces_ = 0;
};

}  // namespace

std::string_view strip_star_suffix(std::string_view name) {
  while (!name.empty() && name.back() == '*') name.remove_suffix(1);
  return name;
}

MathNode parse_math(std::string_view source) { return Parser(source).parse(); }

}  // namespace velka
