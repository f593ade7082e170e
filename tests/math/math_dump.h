/*
 * Turns a formula tree into one line of text that tests compare as a plain string. dump recurses
 * through child nodes and item lists, while dump_opt stands between it and the optional children
 * and writes "-" for a null one. Kinds have their own brackets or prefix, so a difference in
 * nesting shows in the text.
 */
#pragma once
// A compact written form of a formula tree, so that expected trees read as
// one line in a table of cases.

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "math/math_node.h"
#include "support/support.h"

namespace velka::test {

// Declared ahead because dump_opt calls it and dump calls dump_opt in turn.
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
    case K::Row: return cat({"[", list(n.items, " "), "]"});
    case K::Symbol: {
      // Indexed by the value of math_class, so the suffixes must stay in the order of the
      // enumerators; Ordinary, at 0, adds nothing.
      static const char* const kSuffix[] = {"", "/b", "/r", "/o", "/c", "/p"};
      return cat({n.text, kSuffix[static_cast<int>(n.math_class)]});
    }
    case K::Text: return cat({"'", n.text, "'"});
    case K::Fraction: return cat({"frac(", dump_opt(n.num), ",", dump_opt(n.den), ")"});
    case K::Root: return cat({"sqrt(", dump_opt(n.body), ")"});
    case K::Scripts: return cat({"sc(", dump_opt(n.base), ",", dump_opt(n.sub), ",", dump_opt(n.sup), ")"});
    case K::BigOp: return cat({"op(", n.text, n.limits ? ",L)" : ")"});
    case K::Boxed: return cat({"box(", dump_opt(n.body), ")"});
    case K::Delimited: return cat({"del(", n.left, ",", n.right, ",", dump_opt(n.body), ")"});
    case K::Matrix: return cat({"mat(", list(n.items, ";"), ")"});
    case K::Accent: return cat({"acc", std::to_string(static_cast<int>(n.accent)), "(", dump_opt(n.body), ")"});
    case K::Space: {
      char buf[32];
      // %g drops trailing zeros: 0.5 gives sp0.5 and 1 gives sp1.
      std::snprintf(buf, sizeof buf, "sp%g", n.em);
      return buf;
    }
  }
  return "?";
}

}  // namespace velka::test
