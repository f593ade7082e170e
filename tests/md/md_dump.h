/*
 * Turns parsed Markdown into one flat string, so that a test can compare a whole parse with a
 * single string comparison. dump_blocks joins blocks with "; ", dump_block writes one block
 * according to its kind, and inline text passes through dump_runs down to dump_run.
 */
#pragma once
// Written forms of runs and blocks for tables of expected results.

#include <initializer_list>
#include <string>
#include <string_view>

#include "md/markdown.h"
#include "support/support.h"

namespace velka::test {

// A run as text{flags}: b bold, i italic, c code, m math, l link, s strike;
// a link adds ->url.
inline std::string dump_run(const MarkdownRun& r) {
  // The flags are added in a fixed order, so equal runs give equal text: a bold italic run "x" is
  // written x{bi}, and a plain one has no braces.
  std::string flags;
  if (r.bold) flags += 'b';
  if (r.italic) flags += 'i';
  if (r.code) flags += 'c';
  if (r.math) flags += 'm';
  if (r.link) flags += 'l';
  if (r.strike) flags += 's';
  std::string out = r.text;
  if (!flags.empty()) out += cat({"{", flags, "}"});
  if (r.url) out += cat({"->", *r.url});
  return out;
}

inline std::string dump_runs(const MarkdownRuns& runs) {
  std::string out;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i) out += " | ";
    out += dump_run(runs[i]);
  }
  return out;
}

inline std::string dump_block(const MarkdownBlock& b) {
  using K = MarkdownBlock::Kind;
  switch (b.kind) {
    case K::Paragraph: return cat({"P(", dump_runs(b.runs), ")"});
    case K::Heading: return cat({"H", std::to_string(b.level), "(", dump_runs(b.runs), ")"});
    case K::ListItem: return cat({"L", std::to_string(b.indent), " ", b.marker, "(", dump_runs(b.runs), ")"});
    case K::Quote: return cat({"Q(", dump_runs(b.runs), ")"});
    case K::Code: return cat({"C(", b.text, ")"});
    case K::Math: return cat({"M(", b.source, ")"});
    case K::Rule: return "R";
    // Rows are parted by " / " and cells by a comma: rows a, b and 1, 2 give T(a,b / 1,2).
    case K::Table: {
      std::string out = "T(";
      for (size_t r = 0; r < b.rows.size(); ++r) {
        if (r) out += " / ";
        for (size_t c = 0; c < b.rows[r].size(); ++c) {
          if (c) out += ",";
          out += dump_runs(b.rows[r][c]);
        }
      }
      return out + ")";
    }
  }
  // Reached only when kind matches no case. The switch has no default, which lets a compiler that
  // checks enum switches report a missing kind.
  return "?";
}

inline std::string dump_blocks(const std::vector<MarkdownBlock>& blocks) {
  std::string out;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i) out += "; ";
    out += dump_block(blocks[i]);
  }
  return out;
}

}  // namespace velka::test
