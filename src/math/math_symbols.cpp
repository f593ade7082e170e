/*
 * Holds the tables that turn a command name into the text to draw, and the mappings between plain
 * characters and their Unicode subscript and superscript forms. Symbols are found by binary
 * search, which relies on the order checked at compile time; big operators are few and scanned in
 * turn. The character functions are separate from the tables: two go from plain to small form, and
 * the third inverts the superscript one by trying candidates against it. A name or character
 * without an entry gives nullopt, so the caller chooses the fallback.
 */
#include "math/math_symbols.h"

#include <algorithm>
#include <iterator>

namespace velka {
namespace {

// Sorted by name length, then by name, so a lookup can stop early; kept as
// one flat array because the table is small and read on every command.
constexpr MathSymbol kSymbols[] = {
    {"Im", "ℑ", MathClass::Ordinary},              // U+2111
    {"Pi", "Π", MathClass::Ordinary},              // U+03A0
    {"Re", "ℜ", MathClass::Ordinary},              // U+211C
    {"Xi", "Ξ", MathClass::Ordinary},              // U+039E
    {"ge", "≥", MathClass::Relation},              // U+2265
    {"gg", "≫", MathClass::Relation},              // U+226B
    {"in", "∈", MathClass::Relation},              // U+2208
    {"le", "≤", MathClass::Relation},              // U+2264
    {"ll", "≪", MathClass::Relation},              // U+226A
    {"mp", "∓", MathClass::BinaryOperator},        // U+2213
    {"mu", "μ", MathClass::Ordinary},              // U+03BC
    {"ne", "≠", MathClass::Relation},              // U+2260
    {"ni", "∋", MathClass::Relation},              // U+220B
    {"nu", "ν", MathClass::Ordinary},              // U+03BD
    {"pi", "π", MathClass::Ordinary},              // U+03C0
    {"pm", "±", MathClass::BinaryOperator},        // U+00B1
    {"to", "→", MathClass::Relation},              // U+2192
    {"xi", "ξ", MathClass::Ordinary},              // U+03BE
    {"Phi", "Φ", MathClass::Ordinary},             // U+03A6
    {"Psi", "Ψ", MathClass::Ordinary},             // U+03A8
    {"ast", "∗", MathClass::BinaryOperator},       // U+2217
    {"cap", "∩", MathClass::BinaryOperator},       // U+2229
    {"chi", "χ", MathClass::Ordinary},             // U+03C7
    {"cup", "∪", MathClass::BinaryOperator},       // U+222A
    {"div", "÷", MathClass::BinaryOperator},       // U+00F7
    {"ell", "ℓ", MathClass::Ordinary},             // U+2113
    {"eta", "η", MathClass::Ordinary},             // U+03B7
    {"geq", "≥", MathClass::Relation},             // U+2265
    {"iff", "⇔", MathClass::Relation},             // U+21D4
    {"leq", "≤", MathClass::Relation},             // U+2264
    {"lor", "∨", MathClass::BinaryOperator},       // U+2228
    {"mid", "∣", MathClass::Relation},             // U+2223
    {"neg", "¬", MathClass::Ordinary},             // U+00AC
    {"neq", "≠", MathClass::Relation},             // U+2260
    {"phi", "φ", MathClass::Ordinary},             // U+03C6
    {"psi", "ψ", MathClass::Ordinary},             // U+03C8
    {"rho", "ρ", MathClass::Ordinary},             // U+03C1
    {"sim", "∼", MathClass::Relation},             // U+223C
    {"tau", "τ", MathClass::Ordinary},             // U+03C4
    {"vee", "∨", MathClass::BinaryOperator},       // U+2228
    {"Vert", "‖", MathClass::Ordinary},            // U+2016
    {"beta", "β", MathClass::Ordinary},            // U+03B2
    {"cdot", "·", MathClass::BinaryOperator},      // U+00B7
    {"circ", "∘", MathClass::BinaryOperator},      // U+2218
    {"cong", "≅", MathClass::Relation},            // U+2245
    {"dots", "…", MathClass::Ordinary},            // U+2026
    {"gets", "←", MathClass::Relation},            // U+2190
    {"hbar", "ℏ", MathClass::Ordinary},            // U+210F
    {"iota", "ι", MathClass::Ordinary},            // U+03B9
    {"land", "∧", MathClass::BinaryOperator},      // U+2227
    {"lnot", "¬", MathClass::Ordinary},            // U+00AC
    {"perp", "⊥", MathClass::Relation},            // U+22A5
    {"vert", "|", MathClass::Ordinary},            // U+007C
    {"zeta", "ζ", MathClass::Ordinary},            // U+03B6
    {"Delta", "Δ", MathClass::Ordinary},           // U+0394
    {"Gamma", "Γ", MathClass::Ordinary},           // U+0393
    {"Omega", "Ω", MathClass::Ordinary},           // U+03A9
    {"Sigma", "Σ", MathClass::Ordinary},           // U+03A3
    {"Theta", "Θ", MathClass::Ordinary},           // U+0398
    {"aleph", "ℵ", MathClass::Ordinary},           // U+2135
    {"alpha", "α", MathClass::Ordinary},           // U+03B1
    {"angle", "∠", MathClass::Ordinary},           // U+2220
    {"cdots", "⋯", MathClass::Ordinary},           // U+22EF
    {"delta", "δ", MathClass::Ordinary},           // U+03B4
    {"equiv", "≡", MathClass::Relation},           // U+2261
    {"gamma", "γ", MathClass::Ordinary},           // U+03B3
    {"infty", "∞", MathClass::Ordinary},           // U+221E
    {"kappa", "κ", MathClass::Ordinary},           // U+03BA
    {"lceil", "⌈", MathClass::Opening},            // U+2308
    {"ldots", "…", MathClass::Ordinary},           // U+2026
    {"nabla", "∇", MathClass::Ordinary},           // U+2207
    {"notin", "∉", MathClass::Relation},           // U+2209
    {"omega", "ω", MathClass::Ordinary},           // U+03C9
    {"oplus", "⊕", MathClass::BinaryOperator},     // U+2295
    {"prime", "′", MathClass::Ordinary},           // U+2032
    {"rceil", "⌉", MathClass::Closing},            // U+2309
    {"sigma", "σ", MathClass::Ordinary},           // U+03C3
    {"simeq", "≃", MathClass::Relation},           // U+2243
    {"theta", "θ", MathClass::Ordinary},           // U+03B8
    {"times", "×", MathClass::BinaryOperator},     // U+00D7
    {"vdots", "⋮", MathClass::Ordinary},           // U+22EE
    {"wedge", "∧", MathClass::BinaryOperator},     // U+2227
    {"Lambda", "Λ", MathClass::Ordinary},          // U+039B
    {"approx", "≈", MathClass::Relation},          // U+2248
    {"degree", "°", MathClass::Ordinary},          // U+00B0
    {"exists", "∃", MathClass::Ordinary},          // U+2203
    {"forall", "∀", MathClass::Ordinary},          // U+2200
    {"lambda", "λ", MathClass::Ordinary},          // U+03BB
    {"langle", "⟨", MathClass::Opening},           // U+27E8
    {"lbrace", "{", MathClass::Opening},           // U+007B
    {"lfloor", "⌊", MathClass::Opening},           // U+230A
    {"mapsto", "↦", MathClass::Relation},          // U+21A6
    {"otimes", "⊗", MathClass::BinaryOperator},    // U+2297
    {"propto", "∝", MathClass::Relation},          // U+221D
    {"rangle", "⟩", MathClass::Closing},           // U+27E9
    {"rbrace", "}", MathClass::Closing},           // U+007D
    {"rfloor", "⌋", MathClass::Closing},           // U+230B
    {"subset", "⊂", MathClass::Relation},          // U+2282
    {"supset", "⊃", MathClass::Relation},          // U+2283
    {"varphi", "φ", MathClass::Ordinary},          // U+03C6
    {"because", "∵", MathClass::Relation},         // U+2235
    {"epsilon", "ε", MathClass::Ordinary},         // U+03B5
    {"implies", "⇒", MathClass::Relation},         // U+21D2
    {"partial", "∂", MathClass::Ordinary},         // U+2202
    {"upsilon", "υ", MathClass::Ordinary},         // U+03C5
    {"emptyset", "∅", MathClass::Ordinary},        // U+2205
    {"parallel", "∥", MathClass::Relation},        // U+2225
    {"setminus", "∖", MathClass::BinaryOperator},  // U+2216
    {"subseteq", "⊆", MathClass::Relation},        // U+2286
    {"supseteq", "⊇", MathClass::Relation},        // U+2287
    {"vartheta", "θ", MathClass::Ordinary},        // U+03B8
    {"Leftarrow", "⇐", MathClass::Relation},       // U+21D0
    {"leftarrow", "←", MathClass::Relation},       // U+2190
    {"therefore", "∴", MathClass::Relation},       // U+2234
    {"Rightarrow", "⇒", MathClass::Relation},      // U+21D2
    {"rightarrow", "→", MathClass::Relation},      // U+2192
    {"varepsilon", "ε", MathClass::Ordinary},      // U+03B5
    {"varnothing", "∅", MathClass::Ordinary},      // U+2205
    {"Leftrightarrow", "⇔", MathClass::Relation},  // U+21D4
    {"leftrightarrow", "↔", MathClass::Relation},  // U+2194
};

// In no particular order, as the lookup scans it from the front. The flag is handed on as the
// node's limits: true for "sum", false for the integrals. Function names such as "lim" and "max"
// are drawn as their own letters. None of these names is in kSymbols, so the order in which the
// two tables are asked does not matter.
constexpr MathBigOperator kBigOperators[] = {
    {"sum", "∑", true},   {"prod", "∏", true},  {"coprod", "∐", true}, {"bigcup", "⋃", true}, {"bigcap", "⋂", true},
    {"int", "∫", false},  {"iint", "∬", false}, {"iiint", "∭", false}, {"oint", "∮", false},  {"lim", "lim", true},
    {"max", "max", true}, {"min", "min", true}, {"sup", "sup", true},  {"inf", "inf", true},
};

}  // namespace

// The one ordering used by both the compile-time check and the lookup, so the two cannot drift
// apart. Length decides first: "xi" comes before "Phi". Equal lengths go by byte value, which puts
// capitals first: "Psi" comes before "ast".
constexpr bool shorter_or_before(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Compares each entry with the one before it. A name does not come before itself, so a duplicate
// is refused too, and each name has one meaning.
constexpr bool symbols_sorted() {
  for (size_t i = 1; i < std::size(kSymbols); ++i)
    if (!shorter_or_before(kSymbols[i - 1].name, kSymbols[i].name)) return false;
  return true;
}
// An entry added in the wrong place stops the build here. Without this, the binary search could
// miss names that are in the table.
static_assert(symbols_sorted());

// Matches the whole name, case included: "Pi" and "pi" are different entries. An empty name lands
// on the first entry, differs from it and gives nullopt.
std::optional<MathSymbol> lookup_math_symbol(std::string_view name) {
  // Finds the first entry that does not come before name. For "foo" that is "geq", the next
  // three-letter name in order, so a hit still has to be confirmed by comparing.
  const MathSymbol* it = std::lower_bound(std::begin(kSymbols), std::end(kSymbols), name,
                                          [](const MathSymbol& s, std::string_view n) { return shorter_or_before(s.name, n); });
  // A name longer than the longest entry, at 14 letters, leaves it at the end of the table, so
  // that test must come before the entry is read.
  if (it != std::end(kSymbols) && it->name == name) return *it;
  return std::nullopt;
}

// The result is a copy of the entry, so a caller that changes it leaves the table as it was.
std::optional<MathBigOperator> lookup_math_big_operator(std::string_view name) {
  for (const MathBigOperator& op : kBigOperators)
    if (op.name == name) return op;
  return std::nullopt;
}

// The span views the static array itself, so it stays valid for the whole run and lists the names
// shortest first.
std::span<const MathSymbol> math_symbol_table() { return kSymbols; }
std::span<const MathBigOperator> math_big_operator_table() { return kBigOperators; }

// Only characters with a case here have a subscript form; for others, such as "b", the result is
// nullopt and the caller needs another way to show them.
std::optional<char32_t> to_subscript_char(char32_t c) {
  // The subscript digits are consecutive in Unicode, so the offset from "0" carries over: "3"
  // becomes U+2080 + 3 = U+2083. The letters follow no such alphabetical run and are listed one by
  // one.
  if (c >= '0' && c <= '9') return U'₀' + (c - '0');
  switch (c) {
    case '+': return U'₊';
    // Both minus signs are accepted, since the parser turns a typed hyphen into U+2212.
    case '-':
    case U'−': return U'₋';
    case '=': return U'₌';
    case '(': return U'₍';
    case ')': return U'₎';
    case 'a': return U'ₐ';
    case 'e': return U'ₑ';
    case 'o': return U'ₒ';
    case 'x': return U'ₓ';
    case 'h': return U'ₕ';
    case 'k': return U'ₖ';
    case 'l': return U'ₗ';
    case 'm': return U'ₘ';
    case 'n': return U'ₙ';
    case 'p': return U'ₚ';
    case 's': return U'ₛ';
    case 't': return U'ₜ';
    case 'i': return U'ᵢ';
    case 'r': return U'ᵣ';
    case 'u': return U'ᵤ';
    case 'v': return U'ᵥ';
    case 'j': return U'ⱼ';
    default: return std::nullopt;
  }
}

// Covers a different set of letters from the subscripts: "T" and "y" have a form only here, "a"
// and "e" only there. A caller cannot infer one from the other.
std::optional<char32_t> to_superscript_char(char32_t c) {
  switch (c) {
    // Zero to three are listed singly because their forms are not consecutive: 1, 2 and 3 lie in
    // Latin-1, and U+2071, the place after the raised zero, is the raised "i".
    case '0': return U'⁰';
    case '1': return U'¹';
    case '2': return U'²';
    case '3': return U'³';
    case '+': return U'⁺';
    case '-':
    case U'−': return U'⁻';
    case '=': return U'⁼';
    case '(': return U'⁽';
    case ')': return U'⁾';
    case 'i': return U'ⁱ';
    case 'n': return U'ⁿ';
    case 'T': return U'ᵀ';
    case 'k': return U'ᵏ';
    case 'x': return U'ˣ';
    case 'y': return U'ʸ';
    // The prime is already a raised mark, so it stands for itself.
    case U'′': return U'′';
    default:
      // From four on the forms are consecutive: "7" becomes U+2074 + 3 = U+2077.
      if (c >= '4' && c <= '9') return U'⁴' + (c - '4');
      return std::nullopt;
  }
}

// The inverse of to_superscript_char for ASCII originals: "²" gives "2", and the raised minus
// gives the hyphen. The prime gives nullopt, as its original is not ASCII.
std::optional<char32_t> from_superscript_char(char32_t c) {
  // Every superscript form is of a printable ASCII character (the minus
  // sign's too is the hyphen's).
  if (c < 0x80) return std::nullopt;
  // Tries the 94 printable characters after the space. One without a superscript form yields
  // nullopt, which is unequal to c, so it is passed over. A new ASCII case in to_superscript_char
  // is picked up here without a second table, provided its form is not shared with another
  // character.
  for (char32_t plain = 0x21; plain < 0x7F; ++plain)
    if (to_superscript_char(plain) == c) return plain;
  return std::nullopt;
}

}  // namespace velka
