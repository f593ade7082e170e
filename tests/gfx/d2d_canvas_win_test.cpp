// The Direct2D backend against the real Direct2D and DirectWrite: pixel
// probes of what painters rely on.
#include "gfx/d2d_canvas_win.h"
#include "support/gfx_suite_win.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/utf.h"
#include "gfx/dwrite_text_win.h"
#include "gfx/fills.h"
#include "gfx/icons.h"
#include "gfx/shapes.h"
#include "gfx/text.h"

namespace velka {
namespace {

class D2d : public GfxSuite {
 protected:
  // Pixels with any alpha in the rectangle [x0, x1) x [y0, y1).
  static int lit(const Pixels& px, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += px.at(x, y).a > 0;
    return n;
  }
};

TEST_F(D2d, ArcFromAQuarterToThreeQuartersLightsTheBottom) {
  Pixels px = render(100, 100, [](Canvas& c) { draw_arc(c, {50, 50}, 30, 4, 0.25f, 0.75f, {1, 1, 1, 1}); });
  EXPECT_GT(lit(px, 0, 55, 100, 100), 100);  // through six o'clock
  EXPECT_EQ(lit(px, 0, 0, 100, 45), 0);      // nothing above
  EXPECT_GT(px.at(50, 80).a, 200);
  // The closed circle of a near-whole span lights the top too.
  Pixels circle = render(100, 100, [](Canvas& c) { draw_arc(c, {50, 50}, 30, 4, 0.0f, 0.9991f, {1, 1, 1, 1}); });
  EXPECT_GT(circle.at(50, 20).a, 200);
}

TEST_F(D2d, TextOverflowingATrimmedBoxLeavesPastTheBoxClear) {
  const std::string text = "A sentence much too long for its little box, going on and on";
  Pixels px = render(400, 40, [&](Canvas& c) {
    draw_text_box(c, text, {10, 5, 120, 30}, text_style(14), {1, 1, 1, 1});
  });
  EXPECT_GT(lit(px, 10, 5, 130, 35), 50);  // the text is there
  EXPECT_EQ(lit(px, 132, 0, 400, 40), 0);  // and stops at the box
  // The returned width is what is shown, within the box.
  Pixels unused = render(10, 10, [&](Canvas& c) {
    float w = draw_text_box(c, text, {0, 0, 120, 30}, text_style(14), {1, 1, 1, 1});
    EXPECT_GT(w, 60);
    EXPECT_LE(w, 120.5f);
  });
}

// The ones stand between zeros: the faces that stand in for Georgia and
// Bahnschrift under Wine kern a pair of ones as Times and Arial Narrow do,
// which is kerning, not the figures' own widths.
TEST_F(D2d, TabularFiguresGiveDigitsEqualWidths) {
  Pixels unused = render(10, 10, [](Canvas& c) {
    for (FontFamily f : {FontFamily::SegoeUi, FontFamily::Georgia, FontFamily::Bahnschrift}) {
      const float zeros = c.measure_text("0000", text_style(15, f));
      const float ones = c.measure_text("1010", text_style(15, f));
      EXPECT_GT(zeros, 10);
      EXPECT_FLOAT_EQ(zeros, ones) << static_cast<int>(f);
    }
  });
}

// What the engine says of a glyph's ink out of its advance is where the
// device draws it: a slanted letter's reaches past the advance, an upright
// sign's stays inside.
TEST_F(D2d, InkOutOfTheAdvanceIsWhereItIsDrawn) {
  for (const char* text : {"f", "x", "+"}) {
    const bool italic = text[0] != '+';
    const TextStyle style = text_style(32, FontFamily::CambriaMath, 0, italic);
    TextInk ink;
    Pixels px = render(120, 60, [&](Canvas& c) {
      ink = c.measure_text_ink(text, style);
      draw_text_baseline(c, text, 40, 44, style, Rgba{1, 1, 1, 1});
    });
    int first = -1, last = -1;
    for (int x = 0; x < static_cast<int>(px.width); ++x)
      for (int y = 0; y < static_cast<int>(px.height); ++y)
        if (px.at(x, y).a > 0) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    ASSERT_GE(first, 0) << text;
    EXPECT_GT(ink.width, 5) << text;
    if (italic) {
      EXPECT_GT(ink.after, 1) << text << ": the slant reaches past the advance";
      EXPECT_NEAR(static_cast<float>(last + 1), 40 + ink.width + ink.after, 1.5f) << text;
    } else {
      EXPECT_EQ(ink.after, 0) << text;
      EXPECT_LE(static_cast<float>(last + 1), 40 + ink.width + 1) << text;
    }
    EXPECT_GE(static_cast<float>(first), 40 - ink.before - 1) << text;
  }
}

// A countdown's time drawn a character at a time, each where the whole
// line's layout puts it, comes out as the line drawn whole: kerned pairs
// of ones, the separators, a box at a fraction of a pixel, trailing and
// leading alignment.
TEST_F(D2d, ALineDrawnACharacterAtATimeIsTheLineDrawnWhole) {
  struct Case {
    const char* text;
    TextStyle style;
    float x;
    TextAlign align;
  } cases[] = {
      {"24:50", text_style(12), 40.3f, TextAlign::Trailing},
      {"11:11", text_style(12), 40.0f, TextAlign::Trailing},
      {"1:01:59", text_style(13, FontFamily::SegoeUi, 1), 12.75f, TextAlign::Leading},
      {"0:07", text_style(15, FontFamily::Bahnschrift), 20.5f, TextAlign::Trailing},
      {"10:41", text_style(15, FontFamily::Georgia), 7.2f, TextAlign::Centre},
  };
  for (const Case& c : cases) {
    const RectF box{c.x, 3, 90, 34};
    Pixels whole = render(140, 40, [&](Canvas& k) {
      draw_text_box(k, c.text, box, c.style, {0.4f, 0.8f, 1, 1}, c.align);
    });
    Pixels apart = render(140, 40, [&](Canvas& k) {
      draw_text_by_character(k, c.text, box, c.style, {0.4f, 0.8f, 1, 1}, c.align);
    });
    ASSERT_EQ(whole.bgra.size(), apart.bgra.size());
    int differ = 0;  // pixels
    for (size_t i = 0; i < whole.bgra.size(); i += 4)
      differ += std::memcmp(&whole.bgra[i], &apart.bgra[i], 4) != 0;
    EXPECT_GT(lit(whole, 0, 0, 140, 40), 30) << c.text;
    EXPECT_EQ(differ, 0) << c.text;
  }
}

TEST_F(D2d, EveryFamilyOfTheTableDrawsVisibleText) {
  for (int f = 0; f < kFontFamilyCount; ++f) {
    if (static_cast<FontFamily>(f) == FontFamily::FluentIcons) continue;  // private-use glyphs only
    for (float size : {13.0f, 24.0f}) {
      Pixels px = render(200, 40, [&](Canvas& c) {
        draw_text_box(c, "Hello 42", {0, 0, 200, 40}, text_style(size, static_cast<FontFamily>(f)), {1, 1, 1, 1});
      });
      EXPECT_GT(lit(px, 0, 0, 200, 40), 40) << "family " << f << " size " << size;
    }
    // The family chosen exists in the system collection.
    ComPtr<IDWriteFontCollection> fonts;
    ASSERT_EQ(gfx_->dwrite_factory->GetSystemFontCollection(fonts.GetAddressOf(), FALSE), S_OK);
    UINT32 index = 0;
    BOOL exists = FALSE;
    const std::wstring name = resolve_font_family(*gfx_, static_cast<FontFamily>(f), 13);
    fonts->FindFamilyName(name.c_str(), &index, &exists);
    EXPECT_TRUE(exists) << f;
  }
}

// Collects the glyph ids DirectWrite chose for a layout (0 is the missing
// glyph, drawn as a box).
class GlyphIdRecorder final : public IDWriteTextRenderer {
 public:
  std::vector<UINT16> glyphs;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == __uuidof(IUnknown) || id == __uuidof(IDWritePixelSnapping) || id == __uuidof(IDWriteTextRenderer)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, BOOL* off) override {
    *off = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* m) override {
    *m = DWRITE_MATRIX{1, 0, 0, 1, 0, 0};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* ppd) override {
    *ppd = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT, FLOAT, DWRITE_MEASURING_MODE, const DWRITE_GLYPH_RUN* run,
                                         const DWRITE_GLYPH_RUN_DESCRIPTION*, IUnknown*) override {
    glyphs.insert(glyphs.end(), run->glyphIndices, run->glyphIndices + run->glyphCount);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*, IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*, IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawInlineObject(void*, FLOAT, FLOAT, IDWriteInlineObject*, BOOL, BOOL,
                                             IUnknown*) override {
    return S_OK;
  }
};

// What a Windows user sees, a Linux user sees under Wine too: characters the
// chosen family lacks come from another font, never as a box or as nothing.
TEST_F(D2d, CharactersMissingFromTheFamilyFallBack) {
  struct Case {
    FontFamily family;
    const char* text;
  } cases[] = {
      {FontFamily::CambriaMath, "x\xC2\xB2"},                   // x²
      {FontFamily::CambriaMath, "H\xE2\x82\x82O"},             // H₂O
      {FontFamily::CambriaMath, "10\xE2\x81\xBB\xC2\xB3"},   // 10⁻³
      {FontFamily::CambriaMath, "a\xE2\x82\x81\xE2\x81\xBF"},  // a₁ⁿ
      {FontFamily::SegoeUi, "\xF0\x9F\x98\x80"},              // 😀
      {FontFamily::SegoeUi, "\xF0\x9F\x9A\x80"},              // 🚀
      {FontFamily::SegoeUi, "\xF0\x9F\x8E\xB5"},              // 🎵
      {FontFamily::SegoeUi, "\xE2\x9C\x85"},                   // ✅
      {FontFamily::SegoeUi, "\xE4\xB8\xAD\xE6\x96\x87"},    // 中文
      {FontFamily::SegoeUi, "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C"},  // 你好，
      {FontFamily::Georgia, "\xE6\xB1\x89\xE5\xAD\x97"},    // 汉字
      {FontFamily::Bahnschrift, "\xE2\x84\x97 07 MAR"},          // ℗ 07 MAR
      {FontFamily::Bahnschrift, "5262 \xE2\x97\x86 RSF"},        // 5262 ◆ RSF
      {FontFamily::Bahnschrift, "\xE2\x96\xB8 07"},              // ▸ 07
      {FontFamily::InkFree, "+ 7 more \xE2\x86\x93"},           // + 7 more ↓
      {FontFamily::SegoeUi, "SIDE B \xE2\x96\xB8"},              // SIDE B ▸
  };
  for (const auto& c : cases) {
    auto format = text_format(*gfx_, text_style(24, c.family), TextAlign::Leading, false);
    ASSERT_TRUE(format) << c.text;
    const std::wstring wide = utf8_to_wide(c.text);
    ComPtr<IDWriteTextLayout> layout;
    ASSERT_EQ(gfx_->dwrite_factory->CreateTextLayout(wide.data(), static_cast<UINT32>(wide.size()), format->Get(), 400,
                                                     60, layout.GetAddressOf()),
              S_OK);
    GlyphIdRecorder glyphs;
    ASSERT_EQ(layout->Draw(nullptr, &glyphs, 0, 0), S_OK);
    EXPECT_FALSE(glyphs.glyphs.empty()) << c.text;
    for (UINT16 g : glyphs.glyphs) EXPECT_NE(g, 0) << c.text << ": a box";
    // And the glyphs draw: a font of bitmaps only that the renderer cannot
    // show would leave the space empty.
    Pixels px = render(200, 40, [&](Canvas& canvas) {
      draw_text_box(canvas, c.text, {0, 0, 200, 40}, text_style(24, c.family), {1, 1, 1, 1});
    });
    EXPECT_GT(lit(px, 0, 0, 200, 40), 20 * static_cast<int>(glyphs.glyphs.size())) << c.text;
  }
}

// The icons of chips and buttons are drawings of their own, not the box a
// font draws for a code point it lacks (under Wine: the icon font the test
// prefix is given in place of the system's).
TEST_F(D2d, IconGlyphsDrawTheirOwnDrawingsNotTheMissingBox) {
  auto chip = [&](char32_t code_point) {
    return render(37, 37, [&](Canvas& c) { draw_glyph(c, code_point, {18.5f, 18.5f}, 14, {1, 1, 1, 1}); });
  };
  auto differing = [](const Pixels& a, const Pixels& b) {
    int n = 0;
    for (int y = 0; y < 37; ++y)
      for (int x = 0; x < 37; ++x) n += std::abs(int(a.at(x, y).a) - int(b.at(x, y).a)) > 64;
    return n;
  };
  const Pixels unassigned = chip(0xE000);
  // The music chip's note, the chat chip's message, the play mark.
  const char32_t icons[] = {0xEC4F, 0xE8BD, 0xF5B0};
  std::vector<Pixels> drawn;
  for (char32_t cp : icons) {
    drawn.push_back(chip(cp));
    EXPECT_GT(lit(drawn.back(), 0, 0, 37, 37), 30) << std::hex << uint32_t(cp);
    EXPECT_GT(differing(drawn.back(), unassigned), 30) << std::hex << uint32_t(cp) << ": the missing glyph's box";
  }
  for (size_t i = 0; i < drawn.size(); ++i)
    for (size_t j = i + 1; j < drawn.size(); ++j)
      EXPECT_GT(differing(drawn[i], drawn[j]), 30) << std::hex << uint32_t(icons[i]) << " and " << uint32_t(icons[j]);
  // And the icon family is found under the name the program asks for.
  EXPECT_EQ(resolve_font_family(*gfx_, FontFamily::FluentIcons, 14), L"Segoe Fluent Icons");
}

// A family code past the table reads as the interface font, and cannot
// make the interface font resolve another way.
TEST_F(D2d, UnknownFamilyCodeLeavesTheInterfaceFontAlone) {
  Gfx& g = *gfx_;
  const auto unknown = static_cast<FontFamily>(kFontFamilyCount);
  EXPECT_EQ(font_fallback_chain(unknown, 13), font_fallback_chain(FontFamily::SegoeUi, 13));
  EXPECT_EQ(font_fallback_chain(static_cast<FontFamily>(200), 24), font_fallback_chain(FontFamily::SegoeUi, 24));
  g.resolved_families = {};
  const std::wstring first_unknown = resolve_font_family(g, unknown, 13);
  const std::wstring then_ui = resolve_font_family(g, FontFamily::SegoeUi, 13);
  g.resolved_families = {};
  const std::wstring ui_alone = resolve_font_family(g, FontFamily::SegoeUi, 13);
  EXPECT_EQ(then_ui, ui_alone);
  EXPECT_EQ(first_unknown, ui_alone);
}

TEST_F(D2d, FormatCacheKeysOnTenthsAndKeepsTheFirstSize) {
  Gfx& g = *gfx_;
  g.text_formats.clear();
  auto a = text_format(g, text_style(13.0f), TextAlign::Leading, false);
  auto b = text_format(g, text_style(13.05f), TextAlign::Leading, false);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Get(), b->Get());
  EXPECT_FLOAT_EQ((*b)->GetFontSize(), 13.0f);
  auto small = text_format(g, text_style(19.9f), TextAlign::Leading, false);
  auto large = text_format(g, text_style(20.0f), TextAlign::Leading, false);
  ASSERT_TRUE(small && large);
  EXPECT_NE(small->Get(), large->Get());
  EXPECT_EQ(g.text_formats.size(), 3u);
  auto wrap = text_format(g, text_style(13.0f), TextAlign::Leading, true);
  ASSERT_TRUE(wrap);
  EXPECT_EQ((*wrap)->GetParagraphAlignment(), DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
  EXPECT_EQ((*a)->GetParagraphAlignment(), DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
  EXPECT_EQ((*a)->GetWordWrapping(), DWRITE_WORD_WRAPPING_NO_WRAP);
  auto bold = text_format(g, text_style(13.0f, FontFamily::SegoeUi, 3, true), TextAlign::Centre, false);
  ASSERT_TRUE(bold);
  EXPECT_EQ((*bold)->GetFontWeight(), DWRITE_FONT_WEIGHT_BOLD);
  EXPECT_EQ((*bold)->GetFontStyle(), DWRITE_FONT_STYLE_ITALIC);
  EXPECT_EQ((*bold)->GetTextAlignment(), DWRITE_TEXT_ALIGNMENT_CENTER);
  auto cond = text_format(g, text_style(9.0f, FontFamily::Bahnschrift, 2), TextAlign::Leading, false);
  ASSERT_TRUE(cond);
  EXPECT_EQ((*cond)->GetFontStretch(), DWRITE_FONT_STRETCH_CONDENSED);
}

TEST_F(D2d, FontTableNamesAndFallbackChains) {
  EXPECT_STREQ(font_table_name(FontFamily::SegoeUi, 19.9f), L"Segoe UI Variable Text");
  EXPECT_STREQ(font_table_name(FontFamily::SegoeUi, 20.0f), L"Segoe UI Variable Display");
  auto chain = font_fallback_chain(FontFamily::Georgia, 12);
  ASSERT_FALSE(chain.empty());
  EXPECT_EQ(chain.front(), L"Georgia");
  EXPECT_EQ(chain.back(), L"Noto Sans");
}

TEST_F(D2d, LayoutsWrapTrimAndHitTest) {
  DwriteTypesetter t(*gfx_);
  auto wrapped =
      t.make_text_layout("one two three four five six seven", text_style(13), TextAlign::Leading, 60, 1000, true);
  ASSERT_TRUE(wrapped);
  auto m = (*wrapped)->metrics();
  ASSERT_TRUE(m);
  EXPECT_GT(m->line_count, 2u);
  EXPECT_LE(m->width, 60.5f);
  EXPECT_FLOAT_EQ(m->top, 0);
  auto rects = (*wrapped)->hit_test_range({0, 3});
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_GT(rects[0].w, 5);
  EXPECT_EQ((*wrapped)->text_length(), 33u);
  // A word longer than the line may be broken inside (Wine's DirectWrite
  // keeps it whole, so only the setting is checked here).
  auto word = t.make_dwrite_layout("abcdefghijklmnopqrstuvwxyz", text_style(13), TextAlign::Leading, 40, 1000, true);
  ASSERT_TRUE(word);
  EXPECT_EQ((*word)->GetWordWrapping(), DWRITE_WORD_WRAPPING_EMERGENCY_BREAK);
  // The box is at least 1 by 1.
  auto tiny = t.make_text_layout("x", text_style(13), TextAlign::Leading, 0, -5, false);
  ASSERT_TRUE(tiny);
  EXPECT_FLOAT_EQ((*tiny)->metrics()->layout_width, 1);
  EXPECT_FLOAT_EQ((*tiny)->metrics()->layout_height, 1);
  // measure_text keeps the trailing space; an empty text is 0.
  EXPECT_GT(t.measure_text("a ", text_style(13)), t.measure_text("a", text_style(13)));
  EXPECT_FLOAT_EQ(t.measure_text("", text_style(13)), 0);
  // A code point above U+FFFF is two units.
  auto pair = t.make_text_layout("\xf0\x9f\x98\x80", text_style(13), TextAlign::Leading, 100, 20, false);
  ASSERT_TRUE(pair);
  EXPECT_EQ((*pair)->text_length(), 2u);
}

// A blank range is room of its width on the line, in place of its glyphs:
// the characters after it move by that width, the text and its positions
// stay, the line keeps its height and nothing is drawn there, whether the
// layout is drawn whole or glyph run by glyph run through a clip.
TEST_F(D2d, ABlankRangeIsRoomOfItsWidthThatDrawsNothing) {
  DwriteTypesetter t(*gfx_);
  const TextStyle style = text_style(20, FontFamily::CambriaMath);
  auto plain = t.make_text_layout("HH HH", style, TextAlign::Leading, 400, 100, true);
  auto blank = t.make_text_layout("HH HH", style, TextAlign::Leading, 400, 100, true);
  ASSERT_TRUE(plain && blank);
  ASSERT_TRUE((*blank)->set_blank({2, 1}, 30));
  EXPECT_EQ((*blank)->text_length(), 5u);
  const float start = (*blank)->caret_rect(2, false)->x, end = (*blank)->caret_rect(3, false)->x;
  EXPECT_NEAR(end - start, 30, 0.01f);
  EXPECT_NEAR(start, (*plain)->caret_rect(2, false)->x, 0.01f);
  EXPECT_EQ((*blank)->hit_test_point({start + 15, 10}).position, 2u);
  ASSERT_EQ((*blank)->line_metrics().size(), 1u);
  EXPECT_FLOAT_EQ((*blank)->line_metrics()[0].height, (*plain)->line_metrics()[0].height);
  for (bool clipped : {false, true}) {
    Pixels px = render(300, 60, [&](Canvas& c) {
      if (clipped) c.push_clip({0, 0, 300, 20});
      c.draw_text_layout({0, 0}, **blank, {1, 1, 1, 1});
      if (clipped) c.pop_clip();
    });
    auto inked = [&](int x) {
      for (int y = 0; y < 60; ++y)
        if (px.at(x, y).a > 64) return true;
      return false;
    };
    for (int x = static_cast<int>(start) + 2; x < static_cast<int>(end) - 1; ++x)
      EXPECT_FALSE(inked(x)) << "ink in the blank at x " << x << (clipped ? ", clipped" : "");
    bool after = false;
    for (int x = static_cast<int>(end); x < static_cast<int>(end) + 12; ++x) after = after || inked(x);
    EXPECT_TRUE(after) << "the text after the blank" << (clipped ? ", clipped" : "");
  }
}

TEST_F(D2d, ColouredRangesDrawInTheirColour) {
  Pixels px = render(300, 40, [](Canvas& c) {
    auto l = c.make_text_layout("WWWW MMMM", text_style(20), TextAlign::Leading, 300, 40, false);
    ASSERT_TRUE(l);
    (*l)->set_colour({5, 4}, {1, 0, 0, 1});
    c.draw_text_layout({0, 0}, **l, {0, 0, 1, 1});
  });
  int red = 0, blue = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 300; ++x) {
      auto p = px.at(x, y);
      if (p.a > 128 && p.r > 200 && p.b < 50) ++red;
      if (p.a > 128 && p.b > 200 && p.r < 50) ++blue;
    }
  EXPECT_GT(red, 20);
  EXPECT_GT(blue, 20);
}

// A long text through a clip far shorter than it, scrolled as a chat answer
// is (at a fraction of a pixel, under a scale, and with the clip's band
// cutting lines in half), or through a clip narrower than its lines (a few
// words redrawn where they were added, their neighbours' accents and
// overhangs reaching in): inside the clip it shows exactly what the whole
// text drawn without a clip shows, coloured and underlined ranges too, and
// nothing outside it.
TEST_F(D2d, ALongTextThroughAShortClipShowsWhatTheWholeTextShowsThere) {
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += "Line " + std::to_string(i) + " of a long answer runs on for a few words: Ångström, fjord, ÉÇÜ. ";
  struct Case {
    const char* name;
    float y, scale;
    RectF clip;  // in the canvas's units before the scale
  };
  for (const Case& k : {Case{"whole pixels", -300, 1, {0, 40, 300, 90}}, Case{"a fraction", -517.4f, 1, {0, 13, 300, 61}},
                        Case{"scaled", -210.5f, 1.5f, {0, 20, 200, 50}}, Case{"the first lines", 0, 1, {0, 0, 300, 50}},
                        Case{"the end of a line", -300, 1, {171.3f, 40, 120, 19}},
                        Case{"a narrow column", -517.4f, 1, {83.6f, 13, 14, 61}},
                        Case{"a narrow column, scaled", -210.5f, 1.5f, {120.2f, 20, 31, 50}}}) {
    auto paint = [&](Canvas& c, bool clipped) {
      auto l = c.make_text_layout(text, text_style(13), TextAlign::Leading, 280, 10000, true);
      ASSERT_TRUE(l);
      (*l)->set_colour({10, 40}, {1, 0, 0, 1});
      (*l)->set_underline({200, 30}, true);
      c.set_transform(Matrix::scale(k.scale, k.scale));
      if (clipped) c.push_clip(k.clip);
      c.draw_text_layout({6, k.y}, **l, {0.9f, 0.9f, 1, 1});
      if (clipped) c.pop_clip();
    };
    const uint32_t w = 460, h = 220;
    Pixels whole = render(w, h, [&](Canvas& c) { paint(c, false); });
    Pixels band = render(w, h, [&](Canvas& c) { paint(c, true); });
    ASSERT_EQ(whole.bgra.size(), band.bgra.size());
    const int x0 = static_cast<int>(std::ceil(k.clip.x * k.scale)), x1 = static_cast<int>(k.clip.right() * k.scale);
    const int y0 = static_cast<int>(std::ceil(k.clip.y * k.scale)), y1 = static_cast<int>(k.clip.bottom() * k.scale);
    int differ = 0, outside = 0, shown = 0;
    for (int y = 0; y < static_cast<int>(h); ++y)
      for (int x = 0; x < static_cast<int>(w); ++x) {
        const auto a = whole.at(x, y), b = band.at(x, y);
        if (x >= x0 && x < x1 && y >= y0 && y < y1) {
          differ += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
          shown += b.a > 0;
        } else if (x < x0 - 1 || x > x1 || y < y0 - 1 || y > y1) {
          outside += b.a > 0;
        }
      }
    EXPECT_GT(shown, 40) << k.name;
    EXPECT_EQ(differ, 0) << k.name;
    EXPECT_EQ(outside, 0) << k.name;
  }
}

TEST_F(D2d, FillsMatchTheirGradients) {
  Pixels glow = render(100, 100, [](Canvas& c) { fill_radial_glow(c, {50, 50}, 40, {1, 1, 1, 0.5f}); });
  EXPECT_NEAR(glow.at(50, 50).a, 128, 4);
  EXPECT_NEAR(glow.at(68, 50).a, 57, 6);  // 0.225 at 45 per cent of the radius
  EXPECT_LE(glow.at(89, 50).a, 4);
  EXPECT_EQ(glow.at(95, 50).a, 0);

  // Stop colours are straight alpha: a white at 0.1 over black gives a
  // tenth of white, and a clear white stop leaves the black as it is.
  Pixels fade = render(100, 10, [](Canvas& c) {
    c.fill_rect({0, 0, 100, 10}, Rgba{0, 0, 0, 1});
    const GradientStop stops[] = {{0, {1, 1, 1, 0.1f}}, {1, {1, 1, 1, 0}}};
    fill_rect_gradient(c, {0, 0, 100, 10}, {0, 0}, {100, 0}, stops);
  });
  EXPECT_NEAR(fade.at(1, 5).r, 25, 4);
  EXPECT_LE(fade.at(98, 5).r, 3);

  Pixels vignette = render(100, 100, [](Canvas& c) { fill_vignette(c, {0, 0, 100, 100}, 0.3f); });
  EXPECT_EQ(vignette.at(55, 45).a, 0);
  // The corner lies at 0.9 of the ellipse: 0.3 x (0.9 - 0.6) / 0.4 of black.
  const float d = std::hypot((0.5f - 55) / 72, (99.5f - 45) / 115);
  EXPECT_NEAR(vignette.at(0, 99).a, 255 * 0.3f * (d - 0.6f) / 0.4f, 3);
  // The ellipse reaches past every corner, so no corner gets the full 0.3;
  // the far one lies at 0.79.
  const float far_corner = std::hypot((99.5f - 55) / 72, (99.5f - 45) / 115);
  EXPECT_NEAR(vignette.at(99, 99).a, 255 * 0.3f * (far_corner - 0.6f) / 0.4f, 3);

  // A self-crossing polygon leaves its doubly covered middle empty.
  const Point star[] = {{50, 5}, {79, 95}, {2, 39}, {98, 39}, {21, 95}};
  Pixels poly = render(100, 100, [&](Canvas& c) { fill_polygon(c, star, {1, 1, 1, 1}); });
  EXPECT_EQ(poly.at(50, 55).a, 0);
  EXPECT_EQ(poly.at(50, 20).a, 255);

  Pixels upright = render(100, 100, [](Canvas& c) { fill_rotated_ellipse(c, {50, 50}, 40, 8, 0.25f, {1, 1, 1, 1}); });
  EXPECT_EQ(upright.at(50, 15).a, 255);
  EXPECT_EQ(upright.at(85, 50).a, 0);

  const GradientStop stops[] = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
  Pixels grad = render(10, 100, [&](Canvas& c) { fill_rect_gradient(c, {0, 0, 10, 100}, {0, -100}, {0, 200}, stops); });
  // Only the middle of the gradient lands in the rectangle.
  EXPECT_NEAR(grad.at(5, 0).r, 170, 6);
  EXPECT_NEAR(grad.at(5, 99).r, 86, 6);
}

TEST_F(D2d, ImageRoundedShowsTheMiddleThird) {
  // 300 x 100: red, green, blue thirds.
  std::vector<uint8_t> img(300 * 100 * 4);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) {
      uint8_t* p = &img[(y * 300 + x) * 4];
      p[2] = x < 100 ? 255 : 0;
      p[1] = x >= 100 && x < 200 ? 255 : 0;
      p[0] = x >= 200 ? 255 : 0;
      p[3] = 255;
    }
  Pixels px = render(100, 100, [&](Canvas& c) { draw_image_rounded(c, {img, 300, 100}, {0, 0, 100, 100}, 20); });
  auto mid = px.at(50, 50);
  EXPECT_EQ(mid.g, 255);
  EXPECT_EQ(mid.r, 0);
  EXPECT_EQ(px.at(5, 50).g, 255);
  EXPECT_EQ(px.at(1, 1).a, 0);  // the rounded corner is clear
}

TEST_F(D2d, LayersClipToTheirMaskAndRestore) {
  Pixels px = render(100, 100, [](Canvas& c) {
    LayerParams lp;
    lp.content_bounds = {0, 0, 100, 100};
    lp.mask = Geometry::ellipse({50, 50}, 20, 20);
    c.push_layer(lp);
    c.fill_rect({0, 0, 100, 100}, Rgba{1, 1, 1, 1});
    c.pop_layer();
    c.push_clip({0, 0, 10, 10});
    c.fill_rect({0, 0, 100, 100}, Rgba{1, 0, 0, 1});
    c.pop_clip();
  });
  EXPECT_EQ(px.at(50, 50).a, 255);
  EXPECT_EQ(px.at(50, 20).a, 0);
  EXPECT_EQ(px.at(5, 5).r, 255);
  EXPECT_EQ(px.at(15, 15).a, 0);
}

TEST_F(D2d, LayersKeepTheirPlaceOnAHighDpiTarget) {
  // 200 x 200 pixels at 192 dots per inch: 100 x 100 units. The layer is
  // pushed under a transform.
  auto px = render_pixels(
      *gfx_, 200, 200,
      [](Canvas& c) {
        c.set_transform(Matrix::translation(10, 0));
        LayerParams lp;
        lp.content_bounds = {20, 30, 60, 40};
        lp.mask = Geometry::ellipse({40, 50}, 20, 20);
        lp.opacity = 0.5f;
        c.push_layer(lp);
        c.fill_rect({0, 0, 100, 100}, Rgba{1, 1, 1, 1});
        c.pop_layer();
        c.set_transform(Matrix::identity());
      },
      1.0f, 192.0f);
  ASSERT_TRUE(px.has_value()) << px.error().text();
  EXPECT_NEAR(px->at(100, 100).a, 128, 2);  // unit (50, 50): the mask's centre
  EXPECT_NEAR(px->at(100, 130).a, 128, 2);  // unit (50, 65), inside
  EXPECT_EQ(px->at(100, 40).a, 0);          // unit (50, 20): above the bounds
  EXPECT_EQ(px->at(30, 100).a, 0);          // unit (15, 50): left of the circle
}

TEST_F(D2d, LayerBitmapsAreKeptWhileTheirSizeHolds) {
  // Drawings that share kept layer bitmaps: the same size takes the same
  // bitmap again, a larger one makes a new one, and a kept bitmap larger
  // than its layer shows nothing of what an earlier layer left in it.
  D2dLayerTargets kept;
  auto layer = [&](RectF bounds, std::optional<Geometry> mask, Rgba colour, RectF fill) {
    return [=](Canvas& c) {
      LayerParams lp;
      lp.content_bounds = bounds;
      lp.mask = mask;
      c.push_layer(lp);
      c.fill_rect(fill, colour);
      c.pop_layer();
    };
  };
  const Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1};
  auto first = render_pixels(*gfx_, 200, 200, layer({0, 0, 100, 100}, std::nullopt, red, {0, 0, 100, 100}), 1, 96, &kept);
  ASSERT_TRUE(first.has_value()) << first.error().text();
  EXPECT_EQ(kept.made(), 1u);
  EXPECT_EQ(first->at(99, 99).r, 255);

  // 90 x 90 inside the 100 x 100 bitmap; the mask reaches past the layer's
  // 90 pixels, where the first drawing's red still lies in the bitmap.
  auto second = render_pixels(*gfx_, 200, 200,
                              layer({0, 0, 90, 90}, Geometry::rectangle({0, 0, 100, 100}), green, {0, 0, 10, 10}), 1,
                              96, &kept);
  ASSERT_TRUE(second.has_value()) << second.error().text();
  EXPECT_EQ(kept.made(), 1u) << "a layer that fits took a new bitmap";
  EXPECT_EQ(second->at(5, 5).g, 255);
  EXPECT_EQ(second->at(50, 50).a, 0) << "the layer's own pixels were not cleared";
  EXPECT_EQ(second->at(95, 95).a, 0) << "stale pixels past the layer showed";

  auto third = render_pixels(*gfx_, 200, 200, layer({0, 0, 180, 150}, std::nullopt, red, {0, 0, 200, 200}), 1, 96, &kept);
  ASSERT_TRUE(third.has_value()) << third.error().text();
  EXPECT_EQ(kept.made(), 2u);
  EXPECT_EQ(third->at(179, 149).r, 255);
  EXPECT_EQ(third->at(185, 155).a, 0);

  // Nested layers hold a bitmap each at once.
  auto nested = render_pixels(
      *gfx_, 200, 200,
      [&](Canvas& c) {
        LayerParams outer;
        outer.content_bounds = {0, 0, 100, 100};
        outer.opacity = 0.5f;
        c.push_layer(outer);
        layer({20, 20, 40, 40}, std::nullopt, green, {0, 0, 200, 200})(c);
        c.pop_layer();
      },
      1, 96, &kept);
  ASSERT_TRUE(nested.has_value()) << nested.error().text();
  EXPECT_NEAR(nested->at(30, 30).a, 128, 2);
  EXPECT_EQ(nested->at(10, 10).a, 0);
}

TEST_F(D2d, SiblingLayersShareOneDeviceContextAndNestedOnesASecond) {
  // A panel's fading items are sibling layers: each has a bitmap, but they
  // draw one after the other through one kept device context; a layer
  // inside a layer draws while its parent does, through a second. Their
  // pixels come out as before, and letting go of what is free leaves none.
  D2dLayerTargets kept;
  auto px = render_pixels(
      *gfx_, 200, 100,
      [](Canvas& c) {
        for (int i = 0; i < 8; ++i) {
          LayerParams lp;
          lp.content_bounds = {static_cast<float>(i * 24), 0, 20, 40};
          lp.opacity = 0.5f;
          c.push_layer(lp);
          c.fill_rect({0, 0, 200, 100}, Rgba{1, 1, 1, 1});
          c.pop_layer();
        }
        LayerParams outer;
        outer.content_bounds = {0, 50, 100, 50};
        c.push_layer(outer);
        LayerParams inner;
        inner.content_bounds = {10, 60, 30, 30};
        inner.opacity = 0.5f;
        c.push_layer(inner);
        c.fill_rect({0, 0, 200, 100}, Rgba{0, 1, 0, 1});
        c.pop_layer();
        c.pop_layer();
      },
      1, 96, &kept);
  ASSERT_TRUE(px.has_value()) << px.error().text();
  EXPECT_EQ(kept.contexts(), 2u) << "each layer made a device context of its own";
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(px->at(i * 24 + 10, 20).a, 128, 2) << "layer " << i;
    EXPECT_EQ(px->at(i * 24 + 22, 20).a, 0) << "layer " << i;
  }
  EXPECT_NEAR(px->at(20, 70).a, 128, 2);
  EXPECT_EQ(px->at(20, 70).g, 255);
  EXPECT_EQ(px->at(50, 70).a, 0);
  kept.release_free();
  EXPECT_EQ(kept.kept(), 0u);
  EXPECT_EQ(kept.contexts(), 0u);
}

TEST_F(D2d, IconsDrawInsideTheirSquare) {
  for (int k = 0; k < kIconKindCount; ++k) {
    Pixels px = render(60, 60, [&](Canvas& c) { draw_icon(c, static_cast<IconKind>(k), {30, 30}, 12, {1, 1, 1, 1}); });
    EXPECT_GT(lit(px, 12, 12, 48, 48), 30) << tool_kind_name(static_cast<IconKind>(k));
    EXPECT_EQ(lit(px, 0, 0, 60, 6), 0) << tool_kind_name(static_cast<IconKind>(k));
  }
}

}  // namespace
}  // namespace velka

namespace velka {
namespace {

TEST_F(D2d, GeometryGroupsCutHolesAndCombinationsWork) {
  Pixels group = render(100, 100, [](Canvas& c) {
    c.fill_geometry(Geometry::group(FillMode::Alternate, {Geometry::rounded_rect({10, 10, 80, 80}, 10, 10),
                                                          Geometry::ellipse({50, 50}, 20, 20)}),
                    Rgba{1, 1, 1, 1});
  });
  EXPECT_EQ(group.at(20, 50).a, 255);
  EXPECT_EQ(group.at(50, 50).a, 0);  // the hole
  EXPECT_EQ(group.at(11, 11).a, 0);  // the rounded corner
  Pixels winding = render(100, 100, [](Canvas& c) {
    c.fill_geometry(Geometry::group(FillMode::Winding,
                                    {Geometry::rectangle({10, 10, 80, 80}), Geometry::ellipse({50, 50}, 20, 20)}),
                    Rgba{1, 1, 1, 1});
  });
  EXPECT_EQ(winding.at(50, 50).a, 255);
  // A window cut out of a card, as the card painters combine them.
  Pixels exclude = render(100, 100, [](Canvas& c) {
    c.fill_geometry(Geometry::combined(Geometry::rounded_rect({10, 10, 80, 80}, 18, 18),
                                       Geometry::from_path(polygon_path({{30, 30}, {70, 35}, {65, 70}, {35, 65}})),
                                       CombineMode::Exclude),
                    Rgba{1, 1, 1, 1});
  });
  EXPECT_EQ(exclude.at(20, 50).a, 255);
  EXPECT_EQ(exclude.at(50, 50).a, 0);
  EXPECT_EQ(exclude.at(11, 11).a, 0);
}

}  // namespace
}  // namespace velka
