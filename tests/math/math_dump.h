#pragma once
// A compact written form of a formula tree, so that expected trees read as
// one line in a table of cases.

#include <cstdio>
#include <string>

#include "math/math_node.h"

namespace velka::test {

inline std::string dump(const MathNode& n);

inline std::string dump_opt(const std::unique_ptr<MathNode>& n) { return n ? dump(*n) : "-"; }

inline std::string dump(const MathNode& n) {
  using K = MathNode::Kind;
  auto list = [](const std::vector<MathNode>& xs, const char* sep) {
    std::string out;
    for (size_t i = 0; i < xs.size(); ++i) {
      if (i) out += sep;
      out += dump(xs[i]);
    }
    return out;
  };
  switch (n.kind) {
    case K::Row: return "[" + list(n.items, " ") + "]";
    case K::Symbol: {
      static const char* const kSuffix[] = {"", "/b", "/r", "/o", "/c", "/p"};
      return n.text + kSuffix[static_cast<int>(n.math_class)];
    }
    case K::Text: return "'" + n.text + "'";
    case K::Fraction: return "frac(" + dump_opt(n.num) + "," + dump_opt(n.den) + ")";
    case K::Root: return "sqrt(" + dump_opt(n.body) + ")";
    case K::Scripts:
      return "sc(" + dump_opt(n.base) + "," + dump_opt(n.sub) + "," + dump_opt(n.sup) + ")";
    case K::BigOp: return "op(" + n.text + (n.limits ? ",L)" : ")");
    case K::Boxed: return "box(" + dump_opt(n.body) + ")";
    case K::Delimited: return "del(" + n.left + "," + n.right + "," + dump_opt(n.body) + ")";
    case K::Matrix: return "mat(" + list(n.items, ";") + ")";
    case K::Accent: return "acc" + std::to_string(static_cast<int>(n.accent)) + "(" + dump_opt(n.body) + ")";
    case K::Space: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "sp%g", n.em);
      return buf;
    }
  }
  return "?";
}

}  // namespace velka::test
