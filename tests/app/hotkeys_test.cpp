/*
 * Checks hotkeys from their written form to their effect on the island. Texts are first parsed
 * into modifiers and a key, then registered in rounds against a fake system that refuses chosen
 * ids, and finally the hotkey ids are fed to an island to see what opens and closes. A registry
 * carries its state from one round to the next, so the order of the rounds matters, and the
 * scenario's steps likewise build on each other.
 */
#include "app/hotkeys.h"

#include <gtest/gtest.h>

#include <set>

#include "app/text_input.h"
#include "support/island_fixture.h"

namespace velka {
namespace {

using test::Island;

TEST(Hotkeys, TheGrammarOnGoodAndBadTexts) {
  const uint32_t nr = kModNoRepeat;
  struct Case {
    const char* text;
    std::optional<HotkeyCombo> combo;
  };
  // Parts between plus signs are read left to right and a later key replaces an earlier one, so
  // "Alt+A+B" gives B. An empty part fails the whole text. Function keys run from F1 at 0x70 to
  // F24, so F12 is 0x70 + 11 = 0x7B. A number outside that range clears the key found so far, yet
  // a key after it still counts: "Alt+F25+C" gives C.
  const Case cases[] = {
      {"Alt+C", HotkeyCombo{nr | kModAlt, 'C'}},
      {"alt+c", HotkeyCombo{nr | kModAlt, 'C'}},
      {"ALT+C", HotkeyCombo{nr | kModAlt, 'C'}},
      {" Alt + C ", HotkeyCombo{nr | kModAlt, 'C'}},
      {"Win+Alt+Right", HotkeyCombo{nr | kModWin | kModAlt, 0x27}},
      {"win+alt+left", HotkeyCombo{nr | kModWin | kModAlt, 0x25}},
      {"Ctrl+Shift+Up", HotkeyCombo{nr | kModControl | kModShift, 0x26}},
      {"Control+Down", HotkeyCombo{nr | kModControl, 0x28}},
      {"Win+Space", HotkeyCombo{nr | kModWin, 0x20}},
      {"Alt+F12", HotkeyCombo{nr | kModAlt, 0x7B}},
      {"Alt+f1", HotkeyCombo{nr | kModAlt, 0x70}},
      {"Alt+F24", HotkeyCombo{nr | kModAlt, 0x87}},
      {"Alt+A+B", HotkeyCombo{nr | kModAlt, 'B'}},
      {"Ctrl+7", HotkeyCombo{nr | kModControl, '7'}},
      {"Alt+.+C", HotkeyCombo{nr | kModAlt, 'C'}},  // a lone sign is ignored
      {"Alt+F25+C", HotkeyCombo{nr | kModAlt, 'C'}},
      {"Q", HotkeyCombo{nr, 'Q'}},
      {"Alt+C+", std::nullopt},
      {"Alt++C", std::nullopt},
      {"+Alt+C", std::nullopt},
      {"", std::nullopt},
      {"Ctrl+Shift", std::nullopt},
      {"Alt+F25", std::nullopt},
      {"Alt+F0", std::nullopt},
      {"Alt+F", HotkeyCombo{nr | kModAlt, 'F'}},
      {"Alt+Fx", std::nullopt},
      {"Alt+C+F99999999999", std::nullopt},  // a bad function key unsets the key found
      {"Alt+.", std::nullopt},
      {"Alt+É", std::nullopt},   // one character outside ASCII is an unknown word
      {"Hyper+C", std::nullopt},
      {"Alt+Enter", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_hotkey(c.text), c.combo);
  }
}

// A system where some combinations are held by another program.
struct FakeSystem {
  std::set<int> taken;
  std::vector<int> tries;
  HotkeyRegistrar registrar() {
    // The registrar keeps a pointer to this object, which must outlive it; changes to the taken
    // set between rounds therefore show in the next one.
    return [this](int id, HotkeyCombo) {
      // Recorded before the answer, so refused ids are listed too.
      tries.push_back(id);
      return !taken.contains(id);
    };
  }
};

TEST(Hotkeys, ATakenCombinationIsRetriedTwentyTimesThenLoggedOnce) {
  HotkeyRegistry registry;
  FakeSystem system;
  // Ids are positions in the list plus one, so 3 is "Win+Alt+Right".
  system.taken = {3};
  const std::array<std::string, 4> texts = {"Alt+C", "Alt+V", "Win+Alt+Right", "Win+Alt+Left"};
  HotkeyRound round = register_hotkey_round(registry, texts, system.registrar());
  EXPECT_EQ(round.next, HotkeyRound::Next::Retry);
  EXPECT_EQ(system.tries, (std::vector<int>{1, 2, 3, 4}));
  // Bit n stands for id n: 2 + 4 + 16 sets bits 1, 2 and 4.
  EXPECT_EQ(registry.registered.load(), 0b10110u);  // 1, 2 and 4 work at once

  // The round above already counts as the first attempt.
  int attempts = 1;
  while (round.next == HotkeyRound::Next::Retry) {
    system.tries.clear();
    round = register_hotkey_round(registry, texts, system.registrar());
    ++attempts;
    EXPECT_EQ(system.tries, (std::vector<int>{3}));  // the others stay registered
  }
  EXPECT_EQ(attempts, 20);
  EXPECT_EQ(round.next, HotkeyRound::Next::GiveUp);
  EXPECT_EQ(round.log_line, "hotkeys taken by another app, not bound: Win+Alt+Right");

  // Freed at the third attempt: done, no log.
  HotkeyRegistry later;
  FakeSystem busy;
  busy.taken = {1, 2};
  const std::array<std::string, 4> two = {"Alt+C", " alt + v", "Alt+F25", "Alt++C"};
  EXPECT_EQ(register_hotkey_round(later, two, busy.registrar()).next, HotkeyRound::Next::Retry);
  EXPECT_EQ(register_hotkey_round(later, two, busy.registrar()).next, HotkeyRound::Next::Retry);
  EXPECT_EQ(busy.tries, (std::vector<int>{1, 2, 1, 2}));  // texts that don't parse are never tried
  busy.taken.clear();
  round = register_hotkey_round(later, two, busy.registrar());
  EXPECT_EQ(round.next, HotkeyRound::Next::Done);
  EXPECT_TRUE(round.log_line.empty());
  // Each of the two failed rounds took one from 20; the round that finished took none.
  EXPECT_EQ(later.attempts_left.load(), 18u);

  // Both still taken at the end: one line names both, as written.
  HotkeyRegistry last;
  // With one attempt left, the very next failure is the final one.
  last.attempts_left = 1;
  busy.taken = {1, 2};
  // The second text keeps its leading space, hence two spaces after the comma.
  EXPECT_EQ(register_hotkey_round(last, two, busy.registrar()).log_line,
            "hotkeys taken by another app, not bound: Alt+C,  alt + v");
}

TEST(Hotkeys, ChatAndClipboardHotkeysOpenAndClose) {
  Island i;
  auto [sender, worker] = make_channel<ChatRequest>();
  i.app.chat_requests = std::move(sender);
  test::run_scenario(i, {
      {"Alt+C opens quick chat", [](Island& i) { on_hotkey(i.app, 1); }, "mode=Chat input=0"},
      {"again closes it", [](Island& i) { on_hotkey(i.app, 1); }, "mode=Sliver input=7"},
      {"Alt+V opens the clipboard tab with its search",
       [](Island& i) { on_hotkey(i.app, 2); }, "mode=Shelf2 input=2"},
      {"Alt+C from the clipboard search switches to chat", [](Island& i) { on_hotkey(i.app, 1); },
       "mode=Chat input=0"},
      {"Alt+V from chat opens the clipboard", [](Island& i) { on_hotkey(i.app, 2); }, "mode=Shelf2 input=2"},
      {"again closes it", [](Island& i) { on_hotkey(i.app, 2); }, "mode=Sliver input=7"},
      {"an unknown id does nothing", [](Island& i) { on_hotkey(i.app, 9); }, "mode=Sliver input=7"},
  });
  EXPECT_EQ(i.app.last_shelf_tab, 2);
  // Opening quick chat queues a warm-up request before any question is sent.
  auto warm = worker.try_recv();
  ASSERT_TRUE(warm);
  EXPECT_TRUE(std::holds_alternative<ChatRequest::Warm>(warm->value));

  // The clipboard tab opened without its search (a click on the tab) is
  // not closed by Alt+V: the search opens.
  i.app.mode = IslandMode::ShelfClipboard;
  // Only the mode was set by hand, so the search is still off; closing on the mode alone would
  // fail here.
  on_hotkey(i.app, 2);
  EXPECT_EQ(i.app.mode, IslandMode::ShelfClipboard);
  EXPECT_EQ(i.app.input_mode, InputMode::ClipboardSearch);
}

}  // namespace
}  // namespace velka
