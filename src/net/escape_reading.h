#pragma once
// Reading a text with its escapes decoded: JSON string escapes and C's
// "\x2F", percent-encoding, and HTML character references, decoded once
// (as a JSON, URL or HTML decoder would) or as far as they decode, each
// reading keeping where in the text every byte of it came from. A reading
// of the head of a longer text says how much of it the whole text reads
// the same (ReadingView::sure). Each decoding is one pass, linear in the
// reading however deep the escapes nest.

#include <string_view>

#include "net/reading.h"

namespace velka {

// The kinds of escape a reading decodes, by the byte each starts with.
enum EscapeKind : unsigned {
  kPercent = 1,    // "%2F"
  kBackslash = 2,  // JSON's "\/", "\u002F", and C's "\x2F"
  kReference = 4,  // HTML's "&#47;", "&#x2F;", "&sol;"
  kEveryKind = 7,
};

// The kinds of escape the text may hold, by the bytes they start with.
unsigned kinds_in(std::string_view text);

// Whether the reading holds an escape of `kinds`: one more level would
// change it.
bool has_escape(std::string_view bytes, unsigned kinds);

// The reading decoded one level further: every escape of `kinds` in it
// decoded once, left to right, as a JSON, URL or HTML decoder would.
Reading decoded_once(const ReadingView& r, unsigned kinds, bool& changed);

// The reading decoded as far as it decodes, in one pass: each escape is
// decoded as soon as its last byte is read, and what it stands for may end
// another escape with the bytes before it ("%25" "41" gives "%41", then "A").
// Each decoding shortens what is kept, so the pass is linear however deep the
// escapes nest.
Reading decoded_fully(const ReadingView& r, unsigned kinds);

// Which of the bytes of `to` are sure, those of `from` being sure up to its own
// `sure`: an escape that takes any byte past that holds only bytes that
// may stand in an escape, so everything from before the run of those
// bytes that ends there reads the same in the whole text.
void bound_by(Reading& to, const ReadingView& from);

}  // namespace velka
