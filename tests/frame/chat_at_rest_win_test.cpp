// A streamed answer on the real island under Wine (Direct2D, DirectWrite,
// the layered window, looked at with `import -window root`): once nothing
// moves, the screen shows what the whole answer drawn at once shows, pixel
// for pixel, wherever the stream cut the answer into pieces.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/apply_events.h"
#include "app/placement.h"
#include "app/refresh.h"
#include "comp/window_target_win.h"
#include "scene/island_scene.h"
#include "frame/island_timers.h"
#include "gfx/gfx_win.h"
#include "support/island_fixture.h"
#include "support/screen_shot_win.h"

namespace velka {
namespace {

// The panel's part of the screen, below the input line (whose caret blinks
// on each island's own clock).
constexpr int kShotX = 660, kShotY = 64, kShotW = 600, kShotH = 420;

// The screen tests of every suite run in parallel processes and read the
// screen where their windows stand: one at a time.
struct ScreenLock {
  ScreenLock() : held(CreateMutexW(nullptr, FALSE, L"Local\\Velka.ScreenTests")) {
    if (held && WaitForSingleObject(held, 120000) == WAIT_TIMEOUT) {
      CloseHandle(held);
      held = nullptr;
    }
  }
  ~ScreenLock() {
    if (!held) return;
    ReleaseMutex(held);
    CloseHandle(held);
  }
  HANDLE held = nullptr;
};

// The island open on quick chat at the top of a 1920 x 1079 work area over
// a layered window, its frames presented as the frame timer presents them,
// on the recording host's clock.
// Each island holds the screen only while its window stands, so that the
// other screen tests are not kept waiting for all of them.
struct LiveIsland : test::Island {
  explicit LiveIsland(std::shared_ptr<Gfx> g) : gfx(std::move(g)) {
    EXPECT_NE(lock.held, nullptr) << "another screen test held the screen";
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Velka.RestTest";
    RegisterClassW(&wc);
    window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName,
                             L"rest test", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
    EXPECT_NE(window, nullptr);
    auto made = comp_init(comp_scene_typesetter(gfx), 1.0f);
    EXPECT_TRUE(made.has_value());
    app.scene = std::move(*made);
    app.scene->compositor->set_clock(
        [h = host.get()] { return std::chrono::duration<double>(h->mono.time_since_epoch()).count(); });
    app.scene->compositor->set_change_hook([h = host.get(), c = app.scene->compositor.get()] {
      h->arm_timer(kFrameTimer, comp_change_delay_ms(*c));
    });
    EXPECT_TRUE(comp_attach_window(*app.scene, window, gfx).has_value());
    comp_place_window(*app.scene, RECT{0, 0, 1920, 1079});
    ShowWindow(window, SW_SHOWNA);
    take_work_area(app, {0, 0, 1920, 1079, 1.0f});
    app.dock = Dock::edge(Dock::Kind::Top, 0.5f);
    refresh_island(app);
    live(2);
    app.mode = IslandMode::Chat;
    app.input_mode = InputMode::QuickChat;
    app.chat_turn = 1;
    app.chat_streaming = true;
    app.chat_history = {{"How do you greet in German?", ""}};
    refresh_island(app);
    live(1);
  }
  ~LiveIsland() {
    app.scene.reset();
    if (window) DestroyWindow(window);
  }
  void live(double seconds) {
    test::run_island_timers(app, *host, seconds, [this] {
      auto shown = comp_present(*app.scene);
      EXPECT_TRUE(shown.has_value()) << (shown ? "" : shown.error().message);
      return RectF{0, 0, 1, 1};
    });
  }
  // A piece as the service sends it, and the frames until the next one.
  void piece(std::string_view text, double until_next) {
    (void)apply_ui_event(app, UiEvent{UiEvent::Chat{ChatEvent{ChatEvent::Delta, 1, std::string(text)}}});
    live(until_next);
  }
  // The answer done, and every frame until nothing moves.
  // `expected`: the picture the screen should come to. The last picture is
  // presented; the compositing manager shows it a moment later, later still
  // on a loaded machine, where two reads a little apart can agree on the one
  // before it: the screen at rest is the one that two reads agree on and,
  // when it is known, the expected one, or the last read once the tries run out.
  std::string at_rest(const std::string* expected = nullptr) {
    (void)apply_ui_event(app, UiEvent{UiEvent::Chat{ChatEvent{ChatEvent::Done, 1, ""}}});
    live(2);
    std::string shot;
    for (int tries = 0; tries < 25; ++tries) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      Sleep(150);
      std::string again = test::screen_rgb(kShotX, kShotY, kShotW, kShotH).value_or("");
      const bool settled = !again.empty() && again == shot;
      shot = std::move(again);
      if (settled && (expected == nullptr || shot == *expected)) break;
    }
    return shot;
  }
  ScreenLock lock;
  std::shared_ptr<Gfx> gfx;
  HWND window = nullptr;
};

// Where two shots differ: how many pixels, and the first one.
std::string differences(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return "no shot to compare";
  size_t n = 0, first = 0;
  for (size_t i = 0; i < a.size(); i += 3)
    if (a.compare(i, 3, b, i, 3) != 0 && n++ == 0) first = i / 3;
  if (n == 0) return "";
  return std::to_string(n) + " pixels, the first at " + std::to_string(kShotX + first % kShotW) + "," +
         std::to_string(kShotY + first / kShotW);
}

// The answer's last line takes faces taller than its first words'
// (Japanese, an emoji); its other cuts lie inside a math span and between a
// word and its bold marker.
const std::string kHead = "Say **hello** with $a^2 + b$ first.\n\n";
const std::string kLast = "Gr\u00fc\u00dfe \u2014 \u65e5\u672c\u8a9e \U0001F600";
const std::string kAnswer = kHead + kLast;

// Where the stream cuts the answer. Each group is a case of its own, so that
// every case stays short on a loaded machine.
enum class Cut { InTheMarkup, InTheFirstWordsFirstBytes, InTheFirstWordsLastBytes, BetweenTheLaterCharacters };

std::vector<size_t> cuts(Cut cut) {
  std::vector<size_t> at;
  const size_t word = kLast.find(' ') + 1;  // the first word of the last line and its space
  switch (cut) {
    case Cut::InTheMarkup:
      for (std::string_view after : {"hello**", "** with", "^2", "+ b"}) at.push_back(kHead.find(after));
      break;
    case Cut::InTheFirstWordsFirstBytes:  // every byte boundary, inside its characters too
      for (size_t i = 0; i <= word / 2; ++i) at.push_back(kHead.size() + i);
      break;
    case Cut::InTheFirstWordsLastBytes:
      for (size_t i = word / 2 + 1; i <= word; ++i) at.push_back(kHead.size() + i);
      break;
    case Cut::BetweenTheLaterCharacters:
      for (size_t i = word + 1; i < kLast.size(); ++i)
        if ((static_cast<unsigned char>(kLast[i]) & 0xC0) != 0x80) at.push_back(kHead.size() + i);
      break;
  }
  return at;
}

struct RestCase {
  const char* name;
  Cut cut;
  double until_next;  // the next piece comes while the panel still grows, or once it rests
};

class ChatAtRest : public testing::TestWithParam<RestCase> {};

TEST_P(ChatAtRest, AnAnswerStreamedInTwoPiecesEndsAsTheWholeAnswerDrawnAtOnce) {
  auto g = create_gfx();
  ASSERT_TRUE(g.has_value()) << g.error().text();
  auto gfx = std::make_shared<Gfx>(std::move(*g));
  std::string whole;
  {
    LiveIsland island(gfx);
    island.piece(kAnswer, 0.05);
    whole = island.at_rest();
  }
  ASSERT_FALSE(whole.empty()) << "import -window root gave nothing";
  size_t lit = 0;
  for (size_t i = 0; i < whole.size(); i += 3) lit += static_cast<unsigned char>(whole[i]) > 200;
  ASSERT_GT(lit, 300u) << "the answer is on screen";
  const std::vector<size_t> splits = cuts(GetParam().cut);
  ASSERT_FALSE(splits.empty());
  const double until_next = GetParam().until_next;
  for (size_t split : splits) {
    ASSERT_LT(split, kAnswer.size());
    LiveIsland island(gfx);
    island.piece(std::string_view(kAnswer).substr(0, split), until_next);
    island.piece(std::string_view(kAnswer).substr(split), 0.05);
    EXPECT_EQ(differences(island.at_rest(&whole), whole), "")
        << "split after " << split << " bytes (\"" << kAnswer.substr(0, split) << "\"), the next piece "
        << until_next << " s later";
  }
}

const RestCase kRestCases[] = {
    {"InTheMarkupWhileThePanelGrows", Cut::InTheMarkup, 0.05},
    {"InTheMarkupOnceItRests", Cut::InTheMarkup, 1.5},
    {"InTheFirstWordsFirstBytesWhileThePanelGrows", Cut::InTheFirstWordsFirstBytes, 0.05},
    {"InTheFirstWordsFirstBytesOnceItRests", Cut::InTheFirstWordsFirstBytes, 1.5},
    {"InTheFirstWordsLastBytesWhileThePanelGrows", Cut::InTheFirstWordsLastBytes, 0.05},
    {"InTheFirstWordsLastBytesOnceItRests", Cut::InTheFirstWordsLastBytes, 1.5},
    {"BetweenTheLaterCharactersWhileThePanelGrows", Cut::BetweenTheLaterCharacters, 0.05},
    {"BetweenTheLaterCharactersOnceItRests", Cut::BetweenTheLaterCharacters, 1.5},
};

INSTANTIATE_TEST_SUITE_P(Split, ChatAtRest, testing::ValuesIn(kRestCases),
                         [](const testing::TestParamInfo<RestCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velka
