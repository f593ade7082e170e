/*
 * Checks the clipboard history from raw clipboard bytes to a finished paste. Bytes become a
 * ClipItem or are refused, captures go to the front of the list and push others out, the list is
 * saved as JSON and read back, and the filter turns it into the order shown. The list rules are
 * tested on a bare ClipboardHistory, the rest through an Island, whose host stands in for the
 * clock, the clipboard, the foreground window and the timers. The indices the filter returns, and
 * those the paste and pin actions take, are places in the items list, not rows as shown.
 */
#include "app/clipboard_history.h"

#include <gtest/gtest.h>

#include "app/panel_actions.h"
#include "app/quick_chat.h"
#include "app/state_files.h"
#include "app/text_input.h"
#include "base/file_io.h"
#include "support/island_fixture.h"
#include "support/profile_test.h"

namespace velka {
namespace {

using test::Island;
using namespace std::literals;

// Writes each unit low byte first and adds no closing 0, so € (U+20AC) gives AC 20 and a text of n
// units gives 2n bytes.
std::vector<uint8_t> utf16_bytes(std::u16string_view units) {
  std::vector<uint8_t> out;
  for (char16_t u : units) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  }
  return out;
}

// The kind comes from the real classifier, so an expectation about it follows the classifier's
// rules. Reading the text and then moving it in one expression is sound only because a braced list
// is evaluated from left to right.
ClipItem text_item(std::string text, uint64_t at, bool pinned = false) {
  return {classify_clip_text(text), std::move(text), at, pinned, {}};
}

// Every call gives the same label and the same picture bytes, and only the time differs. The image
// limit test relies on such twins staying separate entries.
ClipItem image_item(uint64_t at) { return {ClipKind::Image, "Image 1 × 1", at, false, std::vector<uint8_t>(12, 1)}; }

std::vector<std::string> texts(const ClipboardHistory& h) {
  std::vector<std::string> out;
  for (const ClipItem& i : h.items) out.push_back(i.text);
  return out;
}

TEST(ClipboardHistory, ClassifiesTexts) {
  struct Case {
    const char* text;
    ClipKind kind;
  };
  // A link needs only its lower-case scheme at the start once the ends are trimmed, and white
  // space inside makes it a text again. Braces count as code only with a second line, while a sign
  // such as a semicolon or an arrow is enough on one line.
  const Case cases[] = {
      {"http://", ClipKind::Link},
      {"  https://example.org/a?b=c \n", ClipKind::Link},
      {"https://example.org/a b", ClipKind::Text},
      {"HTTPS://example.org", ClipKind::Text},
      {"https://example.org/\u3000x", ClipKind::Text},  // an ideographic space is white space too
      {"void f() {}", ClipKind::Text},
      {"void f() {\n}", ClipKind::Code},
      {"{\n", ClipKind::Text},  // a final line feed starts no second line
      {"x = 1;", ClipKind::Code},
      {"export default x", ClipKind::Code},
      {"const x", ClipKind::Code},
      {"a => b", ClipKind::Code},
      {"select * from t", ClipKind::Text},  // the signs are case-sensitive
      {"SELECT * from t", ClipKind::Code},
      {"#include <x>", ClipKind::Code},
      {"see </b>", ClipKind::Code},
      {"Meet at six", ClipKind::Text},
      {"", ClipKind::Text},
      {"fnord", ClipKind::Text},
  };
  for (const Case& c : cases) {
    // All rows share one expectation line, so the trace is what names the failing text.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(classify_clip_text(c.text), c.kind);
  }
}

TEST(ClipboardHistory, MakesEntriesFromClipboardBytes) {
  // The sv suffix carries the literal's full length. Without it the view would end at the 0, and
  // nothing would show that the function itself cuts there. The two surrogate units must come out
  // as one character.
  auto item = clip_item_from_text(utf16_bytes(u"  lead\u00E9\xD83D\xDE00\0after"sv), 77);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text, "  leadé😀");  // kept as it is, up to the first 0
  EXPECT_EQ(item->kind, ClipKind::Text);
  EXPECT_EQ(item->at, 77u);

  auto odd = utf16_bytes(u"ab");
  odd.push_back('c');  // an odd last byte is dropped
  EXPECT_EQ(clip_item_from_text(odd, 1)->text, "ab");
  // The literal is in two parts because a hex escape would otherwise take the b as one more digit.
  // Half a surrogate pair becomes the replacement character, and the text after it is kept.
  EXPECT_EQ(clip_item_from_text(utf16_bytes(u"a\xD800" u"b"), 1)->text, "a\uFFFDb");

  EXPECT_FALSE(clip_item_from_text(utf16_bytes(u" \n\t\u3000\n"), 1));
  EXPECT_FALSE(clip_item_from_text({}, 1));
  // Which texts are too long for the history, told apart from blank ones
  // (the capture logs those). Three UTF-8 bytes a character: 333,334 of
  // them pass the limit.
  struct Long {
    std::u16string text;
    bool kept, too_long;
  };
  // The limit counts UTF-8 bytes, and 1,000,000 is already too many: 333,334 × 3 = 1,000,002 is
  // refused, 333,333 × 3 = 999,999 is kept. The blank row is refused too, but not as too long.
  const Long longs[] = {{std::u16string(1'000'000, u'a'), false, true},
                        {std::u16string(999'999, u'a'), true, false},
                        {std::u16string(333'334, u'€'), false, true},
                        {std::u16string(333'333, u'€'), true, false},
                        {u" \n\t", false, false}};
  for (const Long& l : longs) {
    // Starts as the opposite of what is expected, so the call has to write the flag in both cases;
    // one left untouched fails.
    bool too_long = !l.too_long;
    EXPECT_EQ(clip_item_from_text(utf16_bytes(l.text), 1, &too_long).has_value(), l.kept) << l.text.size();
    EXPECT_EQ(too_long, l.too_long) << l.text.size();
  }

  // A bitmap header: width at byte 4, height at byte 8 (negative: top-down).
  std::vector<uint8_t> dib(40, 0);
  // Low byte first: 0x0280 is 2 × 256 + 128 = 640.
  dib[4] = 0x80, dib[5] = 0x02;                            // 640
  // 0xFFFFFE20 as a signed number is -0x1E0, which is -480. The label shows the height without its
  // sign.
  dib[8] = 0x20, dib[9] = 0xFE, dib[10] = 0xFF, dib[11] = 0xFF;  // -480
  auto image = clip_item_from_dib(dib, 5);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->kind, ClipKind::Image);
  EXPECT_EQ(image->text, "Image 640 × 480");
  EXPECT_EQ(image->image, dib);
  // The height takes bytes 8 to 11, so 11 bytes end one short of it.
  EXPECT_FALSE(clip_item_from_dib(std::vector<uint8_t>(11, 0), 5));
}

TEST(ClipboardHistory, TheHistoryFlagMustHoldAWholeNonZeroValue) {
  // Four bytes are needed, and a non-zero one at either end of them allows the entry; a byte
  // beyond them does no harm.
  EXPECT_TRUE(clip_history_allowed(std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_TRUE(clip_history_allowed(std::vector<uint8_t>{0, 0, 0, 1, 9}));
  EXPECT_FALSE(clip_history_allowed(std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_FALSE(clip_history_allowed(std::vector<uint8_t>{1, 0, 0}));  // too short: excluded
  EXPECT_FALSE(clip_history_allowed({}));
}

TEST(ClipboardHistory, CapturesMoveDuplicatesAndTrimFromTheEnd) {
  ClipboardHistory h;
  h.limit = 200;
  add_captured_clip(h, text_item("a", 1));
  add_captured_clip(h, text_item("b", 2, false));
  h.items[1].pinned = true;  // "a"
  // The new item arrives unpinned, so the pin must be carried over from the entry it replaces.
  add_captured_clip(h, text_item("a", 3));
  EXPECT_EQ(texts(h), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(h.items[0].pinned);  // copied again, still pinned
  EXPECT_EQ(h.items[0].at, 3u);

  // An image whose label reads like a text leaves the text alone.
  add_captured_clip(h, text_item("Image 1 × 1", 4));
  // Two texts, the text that looks like a label and the image make four entries.
  add_captured_clip(h, image_item(5));
  EXPECT_EQ(h.items.size(), 4u);

  // Limit 3 with three pins: the new capture is the one trimmed.
  ClipboardHistory full;
  full.limit = 3;
  full.items = {text_item("p1", 1, true), text_item("p2", 1, true), text_item("p3", 1, true)};
  // Four entries against a limit of 3, and the only one without a pin is the one just added at the
  // front.
  add_captured_clip(full, text_item("new", 9));
  EXPECT_EQ(texts(full), (std::vector<std::string>{"p1", "p2", "p3"}));
  // Four pins loaded over a limit of 3: nothing is trimmed.
  full.items.push_back(text_item("p4", 1, true));
  add_captured_clip(full, text_item("newer", 9));
  EXPECT_EQ(full.items.size(), 4u);

  // Unpinned entries go from the end, pinned ones stay wherever they are.
  ClipboardHistory mixed;
  mixed.limit = 2;
  mixed.items = {text_item("x", 3), text_item("old pin", 1, true), text_item("y", 2)};
  // The list becomes z, x, old pin, y. Going back from the end, y is dropped, the pin is passed
  // over and x is dropped, which leaves two.
  add_captured_clip(mixed, text_item("z", 4));
  EXPECT_EQ(texts(mixed), (std::vector<std::string>{"z", "old pin"}));
}

TEST(ClipboardHistory, KeepsAtMostTwentyImages) {
  ClipboardHistory h;
  h.limit = 200;
  // The oldest image goes in first and ends up last, under 30 texts and 20 newer images. That
  // makes 51 entries, far below the limit of 200, so only the image limit can remove one.
  add_captured_clip(h, image_item(0));
  for (int i = 0; i < 30; ++i) add_captured_clip(h, text_item("t" + std::to_string(i), 1));
  for (int i = 1; i <= 20; ++i) add_captured_clip(h, image_item(static_cast<uint64_t>(i)));
  ASSERT_EQ(h.items.size(), 50u);
  EXPECT_EQ(h.items.back().text, "t0");  // the 21st image took the oldest one
  for (const ClipItem& item : h.items) {
    if (item.kind == ClipKind::Image) { EXPECT_GE(item.at, 1u); }
  }
}

TEST(ClipboardHistory, TheFileRoundTripsTextsAndPins) {
  test::TempDir dir;
  ClipboardHistory h;
  h.path = path_to_utf8(dir.path() / "clipboard.json");
  EXPECT_TRUE(save_clipboard_history(h));
  EXPECT_EQ(test::read_file(dir.path() / "clipboard.json"), "[]");

  // Four entries go in and three are written, as images are not saved.
  h.items = {text_item("line \"one\"\n\ttwo", 1'780'000'000, true), image_item(5),
             text_item("https://example.org", 3), text_item("x;", 2)};
  ASSERT_TRUE(save_clipboard_history(h));
  const std::string bytes = test::read_file(dir.path() / "clipboard.json");
  // Compared byte for byte, so the order of the keys and the lack of spaces are part of the
  // format.
  EXPECT_EQ(bytes,
            R"([{"kind":"Text","text":"line \"one\"\n\ttwo","at":1780000000,"pinned":true},)"
            R"({"kind":"Link","text":"https://example.org","at":3,"pinned":false},)"
            R"({"kind":"Code","text":"x;","at":2,"pinned":false}])");
  std::vector<ClipItem> back = read_clipboard_items(bytes);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].text, h.items[0].text);
  EXPECT_TRUE(back[0].pinned);
  EXPECT_EQ(back[1].kind, ClipKind::Link);
  EXPECT_EQ(back[2].kind, ClipKind::Code);
  // Only the temporary-file writer touched the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A damaged history costs only what does not read: the pinned entry beside
// a bad one survives the next capture, and the file as it was is kept aside.
class ClipboardHistoryDisk : public test::ProfileTest {};  // a damaged file is logged

TEST_F(ClipboardHistoryDisk, ADamagedFileKeepsWhatReadsThroughTheNextCapture) {
  test::TempDir dir;
  const auto path = dir.path() / "clipboard.json";
  const std::string damaged =
      R"([{"kind":"Text","text":"pinned words","at":1,"pinned":true},{"kind":"Text","text":"b"},)"
      R"({"kind":"Image","text":"Image 2 × 2","at":3}])";
  // The second entry has no time and the third is an image, so only the pinned one loads.
  ASSERT_TRUE(write_file_atomic(path, damaged));
  Island i;
  i.app.clipboard.path = path_to_utf8(path);
  i.app.clipboard.limit = 200;
  i.app.clipboard.items = load_clipboard_items(path);
  ASSERT_EQ(i.app.clipboard.items.size(), 1u);
  // This call both adds the entry and saves the file; the test saves nothing itself.
  take_captured_clip(i.app, text_item("fresh", 10));
  // The file keeps the order of the list, so the new entry stands before the pinned one.
  EXPECT_EQ(test::read_file(path), R"([{"kind":"Text","text":"fresh","at":10,"pinned":false},)"
                                   R"({"kind":"Text","text":"pinned words","at":1,"pinned":true}])");
  EXPECT_EQ(test::read_file(dir.path() / "clipboard.json.bad"), damaged);
}

TEST(ClipboardHistory, TheFilterListsPinsFirstThenNewestAndMatchesLowerCased) {
  Island i;
  i.app.clipboard.items = {text_item("Straße 5", 10), text_item("pinned old", 1, true), text_item("newest", 20),
                           image_item(15)};
  // The pin at index 1 leads despite being the oldest, then come the times 20, 15 and 10.
  EXPECT_EQ(filter_clipboard_history(i.app), (std::vector<uint64_t>{1, 2, 3, 0}));
  i.app.input_mode = InputMode::ClipboardSearch;
  i.app.input_text.text = "STRASSE";  // full lower-casing keeps ß: no match
  EXPECT_TRUE(filter_clipboard_history(i.app).empty());
  i.app.input_text.text = "STRAßE";
  EXPECT_EQ(filter_clipboard_history(i.app), (std::vector<uint64_t>{0}));
  i.app.input_text.text = "image 1";  // images match by their label
  EXPECT_EQ(filter_clipboard_history(i.app), (std::vector<uint64_t>{3}));
  // Another input's text is no search.
  i.app.input_mode = InputMode::TodayTask;
  // The field still holds "image 1", yet all four entries are listed.
  EXPECT_EQ(filter_clipboard_history(i.app).size(), 4u);
}

TEST(ClipboardHistory, PastingWritesTheEntryAsOurOwnAndPastesLater) {
  Island i;
  i.app.clipboard.items = {text_item("first", 10), text_item("second", 5)};
  i.app.mode = IslandMode::ShelfClipboard;
  // Set before the search input is entered, as the paste is expected to leave this same window in
  // the foreground.
  i.host->foreground = reinterpret_cast<WindowHandle>(0x77);
  enter_input_mode(i.app, InputMode::ClipboardSearch);
  // The host's clock counts milliseconds and entries hold seconds, so 99,000 becomes 99.
  i.host->unix_ms = 99'000;

  run_panel_action(i.app, PanelAction::at(PanelAction::Kind::PasteClip, 1));
  ASSERT_EQ(i.host->clipboard.size(), 1u);
  EXPECT_EQ(i.host->clipboard[0].text, "second");
  EXPECT_EQ(i.app.clipboard.own_sequence, i.host->clipboard_sequence);
  EXPECT_EQ(i.app.clipboard.items[1].at, 99u);  // refreshed in place
  EXPECT_EQ(texts(i.app.clipboard), (std::vector<std::string>{"first", "second"}));
  // The list order did not change, but the new time of 99 beats the other entry's 10, so the
  // pasted entry is now listed first.
  EXPECT_EQ(filter_clipboard_history(i.app).front(), 1u);
  EXPECT_EQ(i.app.mode, IslandMode::Sliver);
  EXPECT_EQ(i.app.input_mode, InputMode::Off);
  EXPECT_EQ(i.host->foreground, reinterpret_cast<WindowHandle>(0x77));
  EXPECT_EQ(i.host->armed.at(kPasteTimer), 90u);
  // Pasting only arms the timer. The test runs the timer's step by hand, which sends the keys once
  // and disarms it.
  send_paste_keystrokes(i.app);
  EXPECT_EQ(i.host->paste_keys, 1);
  EXPECT_FALSE(i.host->armed.contains(kPasteTimer));

  // A write the clipboard refuses collapses all the same and pastes nothing,
  // and a clipboard that never opens leaves the noted sequence alone.
  i.app.mode = IslandMode::ShelfClipboard;
  i.host->clipboard_takes = false;
  paste_clipboard_item(i.app, 0);
  EXPECT_EQ(i.app.mode, IslandMode::Sliver);
  EXPECT_FALSE(i.host->armed.contains(kPasteTimer));
  // A refused write still updates the noted sequence, unlike a clipboard that does not open. The
  // entry's time stays at 10, since nothing was pasted.
  EXPECT_EQ(i.app.clipboard.own_sequence, i.host->clipboard_sequence);
  EXPECT_EQ(i.app.clipboard.items[0].at, 10u);
  i.host->clipboard_opens = false;
  const uint32_t noted = i.app.clipboard.own_sequence;
  paste_clipboard_item(i.app, 0);
  EXPECT_EQ(i.app.clipboard.own_sequence, noted);
  // A stale index pastes nothing.
  i.host->clipboard_opens = i.host->clipboard_takes = true;
  paste_clipboard_item(i.app, 9);
  EXPECT_FALSE(i.host->armed.contains(kPasteTimer));
}

TEST(ClipboardHistory, ACopiedAnswerGoesToTheFrontUnpinnedAndIsSaved) {
  test::TempDir dir;
  Island i;
  i.app.clipboard.path = path_to_utf8(dir.path() / "clipboard.json");
  i.app.clipboard.items = {text_item("x", 1), text_item("The answer;", 2, true), image_item(3)};
  i.host->unix_ms = 50'000;
  // Unlike a capture, this drops the pin of the entry with the same text when it moves to the
  // front.
  remember_and_copy_text(i.app, "The answer;");
  EXPECT_EQ(texts(i.app.clipboard), (std::vector<std::string>{"The answer;", "x", "Image 1 × 1"}));
  EXPECT_FALSE(i.app.clipboard.items[0].pinned);
  EXPECT_EQ(i.app.clipboard.items[0].kind, ClipKind::Code);
  EXPECT_EQ(i.app.clipboard.items[0].at, 50u);
  ASSERT_EQ(i.host->clipboard.size(), 1u);
  EXPECT_EQ(i.host->clipboard[0].text, "The answer;");
  EXPECT_EQ(i.app.clipboard.own_sequence, i.host->clipboard_sequence);
  // Two of the three entries, because the image is left out of the file.
  EXPECT_EQ(read_clipboard_items(test::read_file(dir.path() / "clipboard.json")).size(), 2u);
}

TEST(ClipboardHistory, ThePinControlSavesAndIgnoresAStaleIndex) {
  test::TempDir dir;
  Island i;
  i.app.clipboard.path = path_to_utf8(dir.path() / "clipboard.json");
  i.app.clipboard.items = {text_item("a", 1)};
  run_panel_action(i.app, PanelAction::at(PanelAction::Kind::TogglePin, 0));
  // Read back from the file and not from memory, which shows that the toggle saved.
  EXPECT_TRUE(read_clipboard_items(test::read_file(dir.path() / "clipboard.json")).at(0).pinned);
  const uint64_t refreshes = i.app.refresh_count;
  // With one entry, index 4 points at nothing. The pin stays as it was, but a refresh is still
  // asked for.
  run_panel_action(i.app, PanelAction::at(PanelAction::Kind::TogglePin, 4));
  EXPECT_TRUE(i.app.clipboard.items[0].pinned);
  EXPECT_GT(i.app.refresh_count, refreshes);
}

}  // namespace
}  // namespace velka
