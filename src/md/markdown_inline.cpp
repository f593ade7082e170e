#include <array>
#include <cstring>
#include <limits>

#include "base/utf.h"
#include "math/math_parser.h"
#include "math/math_text.h"
#include "math/unicode_class.h"
#include "md/markdown.h"
#include "md/markdown_internal.h"

// The scanner walks the UTF-8 bytes directly: every markup character is
// ASCII, so plain text between markup is copied in one piece and the
// closers are found with byte searches. Scalar values are decoded only where
// a rule looks at a character's class.

namespace velka {
namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// Finds the first position at or after `from` where the predicate holds,
// remembering the answer: the scanner asks with positions that only grow, so
// a text full of unclosed openers ("[[[[", "<http://<http://") costs one pass
// per kind of closer instead of one pass per opener.
template <typename Find>
class NextFinder {
 public:
  explicit NextFinder(Find find) : find_(find) {}

  size_t find(size_t from) {
    if (from >= searched_from_ && (found_ == kNone || found_ >= from)) return found_;
    searched_from_ = from;
    found_ = find_(from);
    return found_;
  }

 private:
  Find find_;
  size_t searched_from_ = kNone;
  size_t found_ = kNone;
};

template <typename Find>
NextFinder<Find> finder(Find find) {
  return NextFinder<Find>(find);
}

// Bytes that may start markup. "h" only matters where "http" follows.
constexpr std::array<bool, 256> kMarkupStart = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("$[\\`<*_~h")) t[c] = true;
  return t;
}();

char32_t decode_at(std::string_view s, size_t i, size_t& next) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    next = i + 1;
    return b;
  }
  next = i;
  return next_code_point(s, next);
}

// The scalar value that ends just before byte i (the text is valid UTF-8).
char32_t decode_before(std::string_view s, size_t i) {
  size_t start = i - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  size_t next = start;
  return next_code_point(s, next);
}

bool is_math_body(std::string_view body) {
  size_t i = 0;
  while (i < body.size()) {
    size_t next;
    char32_t c = decode_at(body, i, next);
    if (c == '\\' || c == '^' || c == '_' || c == '=' || c == '+' || is_alphabetic(c)) return true;
    i = next;
  }
  return false;
}

MarkdownRuns scan(std::string_view s) {
  const size_t n = s.size();
  MarkdownRuns runs;
  std::string pending;
  MarkdownRun style;  // bold, italic and strike as toggled

  auto byte_finder = [s](char want) {
    return [s, want](size_t from) {
      size_t at = s.find(want, from);
      return at == std::string_view::npos ? kNone : at;
    };
  };
  auto dollar = finder(byte_finder('$'));
  auto close_bracket = finder(byte_finder(']'));
  auto close_paren = finder(byte_finder(')'));
  auto backquote = finder(byte_finder('`'));
  auto close_math = finder([s](size_t from) {
    size_t at = s.find("\\)", from);
    return at == std::string_view::npos ? kNone : at;
  });
  auto url_stop = finder([s](size_t from) {
    size_t k = from;
    while (k < s.size()) {
      size_t next;
      char32_t c = decode_at(s, k, next);
      if (c == '>' || is_white_space(c)) return k;
      k = next;
    }
    return kNone;
  });

  auto flush = [&] { push_markdown_run(runs, pending, style); };
  auto push_special = [&](std::string shown, bool code, bool math) {
    flush();
    MarkdownRun flags = style;
    flags.code = code;
    flags.math = math;
    push_markdown_run(runs, shown, flags);
  };
  auto push_link = [&](std::string_view label, std::string_view url) {
    flush();
    MarkdownRun run = style;
    run.text = std::string(label);
    run.url = std::string(url);
    run.link = true;
    runs.push_back(std::move(run));
  };
  auto math_text = [](std::string_view body) { return render_math_as_text(parse_math(body)); };

  size_t i = 0;
  while (i < n) {
    // Plain text up to the next byte that may start markup, in one piece.
    size_t k = i;
    while (k < n && (!kMarkupStart[static_cast<unsigned char>(s[k])] || (s[k] == 'h' && s.substr(k, 4) != "http"))) ++k;
    if (k > i) {
      pending.append(s.data() + i, k - i);
      i = k;
      if (i >= n) break;
    }

    const char c = s[i];
    const char32_t p = i == 0 ? U' ' : decode_before(s, i);
    const bool has_next = i + 1 < n;
    size_t after_next = i + 1;
    const char32_t next = has_next ? decode_at(s, i + 1, after_next) : U' ';

    if (c == '$') {
      if (has_next && !is_white_space(next) && next != '$') {
        size_t close = dollar.find(i + 1);
        if (close != kNone) {
          std::string_view body = s.substr(i + 1, close - i - 1);
          bool digit_after = close + 1 < n && s[close + 1] >= '0' && s[close + 1] <= '9';
          if (is_math_body(body) && body.back() != ' ' && !digit_after) {
            push_special(math_text(body), false, true);
            i = close + 1;
            continue;
          }
        }
      }
      pending.push_back('$');
      ++i;
      continue;
    }

    if (c == '[') {
      size_t close = close_bracket.find(i + 1);
      if (close != kNone && close + 1 < n && s[close + 1] == '(') {
        size_t end = close_paren.find(close + 2);
        if (end != kNone) {
          push_link(s.substr(i + 1, close - i - 1), trim_white_space(s.substr(close + 2, end - close - 2)));
          i = end + 1;
          continue;
        }
      }
      pending.push_back('[');
      ++i;
      continue;
    }

    if (c == '\\') {
      if (next == '(' && has_next) {
        size_t close = close_math.find(i + 2);
        if (close != kNone) {
          push_special(math_text(s.substr(i + 2, close - i - 2)), false, true);
          i = close + 2;
          continue;
        }
      }
      pending.push_back('\\');
      ++i;
      continue;
    }

    if (c == '`') {
      size_t close = backquote.find(i + 1);
      if (close != kNone) {
        push_special(std::string(s.substr(i + 1, close - i - 1)), true, false);
        i = close + 1;
        continue;
      }
      pending.push_back('`');
      ++i;
      continue;
    }

    if ((c == '<' || c == 'h') && !is_alphanumeric(p)) {
      size_t start = c == '<' ? i + 1 : i;
      std::string_view from = s.substr(start);
      if (from.starts_with("https://") || from.starts_with("http://")) {
        size_t stop = url_stop.find(start);
        size_t e = stop == kNone ? n : stop;
        if (c == '<') {
          if (stop != kNone && s[stop] == '>') {
            std::string_view url = s.substr(start, e - start);
            push_link(url, url);
            i = e + 1;
            continue;
          }
        } else {
          while (e > start && std::string_view("!),.:;?").find(s[e - 1]) != std::string_view::npos) --e;
          std::string_view url = s.substr(start, e - start);
          push_link(url, url);
          i = e;
          continue;
        }
      }
    }

    if (c == '*' || c == '_') {
      if (has_next && next == static_cast<char32_t>(c)) {
        flush();
        style.bold = !style.bold;
        i += 2;
        continue;
      }
      bool toggle = false;
      if (!style.italic) {
        if (has_next && !is_white_space(next)) toggle = c == '*' || !is_alphanumeric(p);
      } else if (!is_white_space(p)) {
        toggle = c == '*' || !is_alphanumeric(next);
      }
      if (toggle) {
        flush();
        style.italic = !style.italic;
        ++i;
        continue;
      }
    }

    if (c == '~' && has_next && next == '~') {
      flush();
      style.strike = !style.strike;
      i += 2;
      continue;
    }

    // Ordinary text: one whole character.
    size_t end;
    decode_at(s, i, end);
    pending.append(s.data() + i, end - i);
    i = end;
  }
  flush();
  return runs;
}

}  // namespace

void push_markdown_run(MarkdownRuns& runs, std::string& pending, const MarkdownRun& flags) {
  if (pending.empty()) return;
  if (!runs.empty() && !runs.back().url && runs.back().same_flags(flags)) {
    runs.back().text += pending;
  } else {
    MarkdownRun run;
    run.bold = flags.bold;
    run.italic = flags.italic;
    run.code = flags.code;
    run.math = flags.math;
    run.link = flags.link;
    run.strike = flags.strike;
    run.text = std::move(pending);
    runs.push_back(std::move(run));
  }
  pending.clear();
}

MarkdownRuns parse_markdown_inline_valid(std::string_view text) { return scan(text); }

MarkdownRuns parse_markdown_inline(std::string_view text) {
  // Ill-formed bytes become U+FFFD first, so every run holds valid UTF-8 and
  // the scanner may step by whole characters.
  if (!is_valid_utf8_fast(text)) return scan(from_scalars(to_scalars(text)));
  return scan(text);
}

}  // namespace velka
