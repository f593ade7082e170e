#include "json/json.h"

namespace velka::json {

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_json_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_json_space(s.back())) s.remove_suffix(1);
  return s;
}

// The first colon of a member outside its strings; npos when there is none.
size_t member_colon(std::string_view member) {
  bool in_string = false;
  for (size_t i = 0; i < member.size(); ++i) {
    const char c = member[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == ':') {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<Pieces> split_outer_pieces(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && is_json_space(text[start])) ++start;
  if (start == text.size() || (text[start] != '[' && text[start] != '{')) return std::nullopt;
  Pieces out;
  out.object = text[start] == '{';
  auto add = [&](size_t from, size_t to) {
    std::string_view piece = trimmed(text.substr(from, to - from));
    if (piece.empty()) return;
    if (!out.object) {
      out.pieces.push_back({{}, piece});
      return;
    }
    // A member without its colon is kept whole as its key: no value reads
    // from it, and the caller still learns that something was there.
    const size_t colon = member_colon(piece);
    if (colon == std::string_view::npos)
      out.pieces.push_back({piece, {}});
    else
      out.pieces.push_back({trimmed(piece.substr(0, colon)), trimmed(piece.substr(colon + 1))});
  };

  // Depth counts every bracket and brace alike: a damaged piece whose
  // brackets do not pair can cost the pieces after it, never those before.
  size_t depth = 1;
  bool in_string = false;
  size_t piece_start = start + 1;
  for (size_t i = start + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{': ++depth; break;
      case ']':
      case '}':
        if (--depth == 0) {
          add(piece_start, i);
          return out;
        }
        break;
      case ',':
        if (depth == 1) {
          add(piece_start, i);
          piece_start = i + 1;
        }
        break;
      default: break;
    }
  }
  add(piece_start, text.size());
  return out;
}

}  // namespace velka::json
