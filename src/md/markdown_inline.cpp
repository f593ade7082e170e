#include <limits>

#include "base/utf.h"
#include "math/math_parser.h"
#include "math/math_text.h"
#include "math/unicode_class.h"
#include "md/markdown.h"

namespace velka {
namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// Finds the first position at or after `from` where the predicate holds,
// remembering the answer: the scanner asks with positions that only grow, so
// a text full of unclosed openers ("[[[[", "<http://<http://") costs one pass
// per kind of closer instead of one pass per opener.
template <typename Pred>
class NextFinder {
 public:
  NextFinder(const std::u32string& s, Pred pred) : s_(s), pred_(pred) {}

  size_t find(size_t from) {
    if (from >= searched_from_ && (found_ == kNone || found_ >= from)) return found_;
    searched_from_ = from;
    found_ = kNone;
    for (size_t k = from; k < s_.size(); ++k) {
      if (pred_(s_, k)) {
        found_ = k;
        break;
      }
    }
    return found_;
  }

 private:
  const std::u32string& s_;
  Pred pred_;
  size_t searched_from_ = kNone;
  size_t found_ = kNone;
};

template <typename Pred>
NextFinder<Pred> finder(const std::u32string& s, Pred pred) {
  return NextFinder<Pred>(s, pred);
}

bool starts_with_at(const std::u32string& s, size_t at, std::u32string_view prefix) {
  return s.size() >= at && std::u32string_view(s).substr(at).starts_with(prefix);
}

void append_scalar(std::string& out, char32_t c) {
  if (c < 0x80)
    out.push_back(static_cast<char>(c));
  else
    append_utf8(out, c);
}

bool is_math_body(std::u32string_view body) {
  for (char32_t c : body) {
    if (c == '\\' || c == '^' || c == '_' || c == '=' || c == '+' || is_alphabetic(c)) return true;
  }
  return false;
}

}  // namespace

void push_markdown_run(MarkdownRuns& runs, std::string& pending, const MarkdownRun& flags) {
  if (pending.empty()) return;
  if (!runs.empty() && !runs.back().url && runs.back().same_flags(flags)) {
    runs.back().text += pending;
  } else {
    MarkdownRun run = flags;
    run.url.reset();
    run.text = std::move(pending);
    runs.push_back(std::move(run));
  }
  pending.clear();
}

MarkdownRuns parse_markdown_inline(std::string_view text) {
  const std::u32string s = to_scalars(text);
  const size_t n = s.size();
  MarkdownRuns runs;
  std::string pending;
  MarkdownRun style;  // bold, italic and strike as toggled

  auto next_char = [](char32_t want) {
    return [want](const std::u32string& str, size_t k) { return str[k] == want; };
  };
  auto dollar = finder(s, next_char('$'));
  auto close_bracket = finder(s, next_char(']'));
  auto close_paren = finder(s, next_char(')'));
  auto backquote = finder(s, next_char('`'));
  auto close_math = finder(s, [](const std::u32string& str, size_t k) {
    return str[k] == '\\' && k + 1 < str.size() && str[k + 1] == ')';
  });
  auto url_stop = finder(s, [](const std::u32string& str, size_t k) {
    return str[k] == '>' || is_white_space(str[k]);
  });

  auto flush = [&] { push_markdown_run(runs, pending, style); };
  auto push_special = [&](std::string shown, bool code, bool math) {
    flush();
    MarkdownRun flags = style;
    flags.code = code;
    flags.math = math;
    push_markdown_run(runs, shown, flags);
  };
  auto push_link = [&](std::u32string_view label, std::string url) {
    flush();
    MarkdownRun run = style;
    run.text = from_scalars(label);
    run.url = std::move(url);
    run.link = true;
    runs.push_back(std::move(run));
  };
  auto math_text = [&](std::u32string_view body) {
    return render_math_as_text(parse_math(from_scalars(body)));
  };

  size_t i = 0;
  while (i < n) {
    const char32_t c = s[i];
    const char32_t p = i == 0 ? U' ' : s[i - 1];
    const bool has_next = i + 1 < n;
    const char32_t next = has_next ? s[i + 1] : U' ';

    if (c == '$') {
      if (has_next && !is_white_space(next) && next != '$') {
        size_t close = dollar.find(i + 1);
        if (close != kNone) {
          std::u32string_view body = std::u32string_view(s).substr(i + 1, close - i - 1);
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
          std::u32string_view label = std::u32string_view(s).substr(i + 1, close - i - 1);
          std::u32string_view url = std::u32string_view(s).substr(close + 2, end - close - 2);
          push_link(label, from_scalars(trim_white_space(url)));
          i = end + 1;
          continue;
        }
      }
      pending.push_back('[');
      ++i;
      continue;
    }

    if (c == '\\' && next == '(' && has_next) {
      size_t close = close_math.find(i + 2);
      if (close != kNone) {
        push_special(math_text(std::u32string_view(s).substr(i + 2, close - i - 2)), false, true);
        i = close + 2;
        continue;
      }
      pending.push_back('\\');
      ++i;
      continue;
    }

    if (c == '`') {
      size_t close = backquote.find(i + 1);
      if (close != kNone) {
        push_special(from_scalars(std::u32string_view(s).substr(i + 1, close - i - 1)), true,
                     false);
        i = close + 1;
        continue;
      }
      pending.push_back('`');
      ++i;
      continue;
    }

    if (!is_alphanumeric(p) && (c == '<' || c == 'h')) {
      size_t start = c == '<' ? i + 1 : i;
      if (starts_with_at(s, start, U"https://") || starts_with_at(s, start, U"http://")) {
        size_t stop = url_stop.find(start);
        size_t e = stop == kNone ? n : stop;
        if (c == '<') {
          if (stop != kNone && s[stop] == '>') {
            std::u32string_view url = std::u32string_view(s).substr(start, e - start);
            push_link(url, from_scalars(url));
            i = e + 1;
            continue;
          }
        } else {
          while (e > start && std::u32string_view(U"!),.:;?").find(s[e - 1]) != std::u32string_view::npos)
            --e;
          std::u32string_view url = std::u32string_view(s).substr(start, e - start);
          push_link(url, from_scalars(url));
          i = e;
          continue;
        }
      }
    }

    if (c == '*' || c == '_') {
      if (has_next && next == c) {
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

    append_scalar(pending, c);
    ++i;
  }
  flush();
  return runs;
}

}  // namespace velka
