/*
 * Turns UTF-8 text and a style into DirectWrite layouts, then measures, hit-tests and restyles
 * them. A typesetter call converts the text to UTF-16, takes a text format from the Gfx's cache,
 * or makes one from a resolved family name and the shared font fallback, and builds a layout on it
 * for DwriteTextLayout to hold. Resolved names, formats and the fallback live in the Gfx, so its
 * layouts share them. Hit testing asks DirectWrite first and, where the answer is E_NOTIMPL, works
 * on line and cluster boxes rebuilt from the metrics. Text positions and lengths count UTF-16
 * units.
 */
#include "gfx/dwrite_text_win.h"

#include <dwrite_1.h>

#include <atomic>

#include "base/utf.h"

namespace velka {

namespace {

DWRITE_TEXT_RANGE dw_range(TextRange r) { return DWRITE_TEXT_RANGE{r.start, r.length}; }

// Families that stand in for the interface font where it is missing
// (Windows 10 has no Segoe UI Variable; Wine has none of these, but has the
// fontconfig families at the end).
const wchar_t* const kUiChain[] = {L"Segoe UI", L"Arial", L"Liberation Sans", L"DejaVu Sans", L"Noto Sans"};

// Names to try before the common interface fonts, best first. Only the interface font's entry
// depends on the size; its substitutes are left to kUiChain, which font_fallback_chain appends to
// every list.
std::vector<const wchar_t*> own_chain(FontFamily family, float size) {
  switch (family) {
    case FontFamily::SegoeUi: return {font_table_name(family, size)};
    case FontFamily::CascadiaMono:
      return {L"Cascadia Mono", L"Consolas", L"Courier New", L"Liberation Mono", L"DejaVu Sans Mono", L"Noto Mono"};
    case FontFamily::FluentIcons: return {L"Segoe Fluent Icons", L"Segoe MDL2 Assets"};
    case FontFamily::CambriaMath:
      return {L"Cambria Math",    L"Cambria",          L"DejaVu Math TeX Gyre",
              L"Times New Roman", L"Liberation Serif", L"DejaVu Serif"};
    case FontFamily::Georgia: return {L"Georgia", L"Times New Roman", L"Liberation Serif", L"DejaVu Serif"};
    case FontFamily::InkFree: return {L"Ink Free", L"Segoe Print", L"Comic Sans MS", L"Comic Neue"};
    case FontFamily::Bahnschrift:
      return {L"Bahnschrift", L"Arial Narrow", L"Liberation Sans Narrow", L"DejaVu Sans Condensed"};
  }
  return {};
}

// A family code past the table is read as the interface font, so it can
// neither make nor take the interface font's cache slot with another chain.
FontFamily known_family(FontFamily family) {
  return static_cast<size_t>(family) < kFontFamilyCount ? family : FontFamily::SegoeUi;
}

// Characters the chosen family may lack, with families that draw them:
// Windows' own first, then those of Debian's font packages (what Wine finds
// through fontconfig). The system's own fallback comes first; these catch
// what it leaves without a glyph (under Wine: script digits in the math font,
// most emoji).
struct FallbackRanges {
  std::vector<DWRITE_UNICODE_RANGE> ranges;
  std::vector<const wchar_t*> families;
};

// Built on the first call and kept until the program ends. Ranges include both ends, and no
// character is in two entries, so the order of the entries does not matter, while the order of
// families inside one does.
const std::vector<FallbackRanges>& own_fallbacks() {
  static const std::vector<FallbackRanges> table = {
      // Superscript and subscript digits and signs (x², H₂O).
      {{{0x00B2, 0x00B3}, {0x00B9, 0x00B9}, {0x2070, 0x209F}},
       {L"Cambria Math", L"Segoe UI", L"DejaVu Serif", L"Noto Serif", L"DejaVu Sans", L"Noto Sans"}},
      // Emoji, and the symbols and dingbats that have emoji forms.
      {{{0x231A, 0x231B}, {0x23E9, 0x23FA}, {0x2600, 0x27BF}, {0x2B05, 0x2B55}, {0xFE0F, 0xFE0F}, {0x1F000, 0x1FAFF}},
       {L"Segoe UI Emoji", L"Segoe UI Symbol", L"Symbola", L"DejaVu Sans", L"Noto Sans Symbols2"}},
      // Letter-like signs, arrows and geometric shapes (℗, ↓, ◆, ▸), which the
      // faces with Windows' widths lack (Liberation, Comic Neue).
      {{{0x2100, 0x214F}, {0x2190, 0x21FF}, {0x25A0, 0x25FF}},
       {L"Segoe UI Symbol", L"DejaVu Sans", L"Symbola", L"Noto Sans Symbols2"}},
      // Chinese, Japanese and Korean.
      {{{0x2E80, 0x9FFF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFFEF}, {0x20000, 0x3FFFF}},
       {L"Microsoft YaHei", L"Noto Sans CJK SC", L"Noto Serif CJK SC"}},
  };
  return table;
}

// Ends in one of three ways: null without IDWriteFactory2, the system's fallback alone if the
// builder fails, or the system's mappings joined with the program's.
ComPtr<IDWriteFontFallback> make_font_fallback(Gfx& gfx) {
  ComPtr<IDWriteFactory2> factory;
  if (FAILED(gfx.dwrite_factory.As(&factory))) return nullptr;
  ComPtr<IDWriteFontFallback> system;
  // The result needs no test: on failure the pointer stays null, and the code below then adds the
  // program's mappings alone.
  factory->GetSystemFontFallback(system.GetAddressOf());
  ComPtr<IDWriteFontFallbackBuilder> builder;
  if (FAILED(factory->CreateFontFallbackBuilder(builder.GetAddressOf())) || !builder) return system;
  // Has to come before the loop. Mappings are tried in the order they were added, so the other way
  // round the program's families would replace what the system would have picked.
  if (system) builder->AddMappings(system.Get());
  for (const auto& entry : own_fallbacks()) {
    // The three nulls set no collection, locale or base family, so the mapping holds for text in
    // any font; 1.0 keeps the substitute at the text's own size. An entry that is refused does not
    // stop the others.
    builder->AddMapping(entry.ranges.data(), static_cast<UINT32>(entry.ranges.size()),
                        const_cast<const WCHAR**>(entry.families.data()), static_cast<UINT32>(entry.families.size()),
                        nullptr, nullptr, nullptr, 1.0f);
  }
  ComPtr<IDWriteFontFallback> fallback;
  if (FAILED(builder->CreateFontFallback(fallback.GetAddressOf())) || !fallback) return system;
  return fallback;
}

// Room of a set width that draws nothing and adds nothing to its line's
// height. A line may end after it, as after the space it usually stands for
// (character spacing on one character is unreliable under Wine, an inline
// object is not).
class BlankObject final : public IDWriteInlineObject {
 public:
  explicit BlankObject(float width) : width_(width) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    // COM's rules: a pointer handed out carries its own reference, and an unknown interface id
    // must leave the out pointer null.
    if (id == __uuidof(IUnknown) || id == __uuidof(IDWriteInlineObject)) {
      *out = static_cast<IDWriteInlineObject*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because refs_ is gone once the object has deleted itself.
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Draw(void*, IDWriteTextRenderer*, FLOAT, FLOAT, BOOL, BOOL, IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMetrics(DWRITE_INLINE_OBJECT_METRICS* m) override {
    *m = DWRITE_INLINE_OBJECT_METRICS{width_, 0, 0, FALSE};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOverhangMetrics(DWRITE_OVERHANG_METRICS* o) override {
    *o = DWRITE_OVERHANG_METRICS{0, 0, 0, 0};
    return S_OK;
  }
  // Neutral in front leaves that break to the neighbouring text; only the side after the blank
  // offers a break itself.
  HRESULT STDMETHODCALLTYPE GetBreakConditions(DWRITE_BREAK_CONDITION* before, DWRITE_BREAK_CONDITION* after) override {
    *before = DWRITE_BREAK_CONDITION_NEUTRAL;
    *after = DWRITE_BREAK_CONDITION_CAN_BREAK;
    return S_OK;
  }

 private:
  // Starts at 1 for the creator, which must take that reference over without adding another, as
  // set_blank does with Attach.
  std::atomic<ULONG> refs_{1};
  float width_;
};

// Index into the Gfx's resolved names. The interface font has two names by size, so sizes from 20
// up use one extra slot after the table: 19 takes the family's own index, 20 takes
// kFontFamilyCount. The limit must match the one in font_table_name, or a name cached for one size
// class would be given out for the other.
size_t family_slot(FontFamily family, float size) {
  if (family == FontFamily::SegoeUi && size >= 20.0f) return kFontFamilyCount;  // the display size class
  auto i = static_cast<size_t>(family);
  return i < kFontFamilyCount ? i : 0;
}

}  // namespace

IDWriteFontFallback* font_fallback(Gfx& gfx) {
  // A separate flag, since null is a valid result: testing the pointer would repeat the failed
  // attempt for every new format. The Gfx keeps ownership of the returned pointer.
  if (!gfx.font_fallback_made) {
    gfx.font_fallback = make_font_fallback(gfx);
    gfx.font_fallback_made = true;
  }
  return gfx.font_fallback.Get();
}

// Returns string literals, so the pointer stays valid for the whole run. The return after the
// switch serves codes outside the enum.
const wchar_t* font_table_name(FontFamily family, float size) {
  switch (family) {
    case FontFamily::SegoeUi: return size < 20.0f ? L"Segoe UI Variable Text" : L"Segoe UI Variable Display";
    case FontFamily::CascadiaMono: return L"Cascadia Mono";
    case FontFamily::FluentIcons: return L"Segoe Fluent Icons";
    case FontFamily::CambriaMath: return L"Cambria Math";
    case FontFamily::Georgia: return L"Georgia";
    case FontFamily::InkFree: return L"Ink Free";
    case FontFamily::Bahnschrift: return L"Bahnschrift";
  }
  return L"Segoe UI Variable Text";
}

// Georgia, for example, gives its four own names and then the five of kUiChain, nine in all.
// Duplicates would do no harm, as the search stops at the first family found.
std::vector<std::wstring> font_fallback_chain(FontFamily family, float size) {
  family = known_family(family);
  std::vector<std::wstring> chain;
  for (const wchar_t* name : own_chain(family, size)) chain.emplace_back(name);
  for (const wchar_t* name : kUiChain) chain.emplace_back(name);
  return chain;
}

std::wstring resolve_font_family(Gfx& gfx, FontFamily family, float size) {
  family = known_family(family);
  // A reference into the Gfx, so assigning to it fills the cache. An empty name means not resolved
  // yet.
  std::wstring& slot = gfx.resolved_families[family_slot(family, size)];
  if (!slot.empty()) return slot;
  ComPtr<IDWriteFontCollection> fonts;
  // Without a collection the table's name is returned but not stored, so a later call searches
  // again.
  if (FAILED(gfx.dwrite_factory->GetSystemFontCollection(fonts.GetAddressOf(), FALSE)) || !fonts)
    return font_table_name(family, size);
  for (const std::wstring& name : font_fallback_chain(family, size)) {
    UINT32 index = 0;
    BOOL exists = FALSE;
    // FindFamilyName succeeds for a missing family too and reports it through exists, so both have
    // to be tested.
    if (SUCCEEDED(fonts->FindFamilyName(name.c_str(), &index, &exists)) && exists) return slot = name;
  }
  // None of the chain: the collection's first family still draws.
  ComPtr<IDWriteFontFamily> first;
  ComPtr<IDWriteLocalizedStrings> names;
  if (fonts->GetFontFamilyCount() > 0 && SUCCEEDED(fonts->GetFontFamily(0, first.GetAddressOf())) &&
      SUCCEEDED(first->GetFamilyNames(names.GetAddressOf()))) {
    UINT32 len = 0;
    if (SUCCEEDED(names->GetStringLength(0, &len))) {
      // GetStringLength leaves out the terminating null but GetString needs room for it. A name of
      // 5 characters gets a buffer of 6 and is cut back to 5, or the null would become part of the
      // cached name.
      std::wstring name(len + 1, L'\0');
      if (SUCCEEDED(names->GetString(0, name.data(), len + 1))) {
        name.resize(len);
        return slot = name;
      }
    }
  }
  return font_table_name(family, size);
}

// The returned pointer shares the cached object, so changing a property on it would change later
// layouts with the same key. Per-text settings belong on the layout.
Checked<ComPtr<IDWriteTextFormat>, GfxError> text_format(Gfx& gfx, TextStyle style, TextAlign align, bool wrap) {
  const TextFormatKey key = text_format_key(style, align, wrap);
  if (auto it = gfx.text_formats.find(key); it != gfx.text_formats.end()) return it->second;

  const float size = style.size();
  const std::wstring family = resolve_font_family(gfx, style.family(), size);
  // Chosen by the requested family code, so a substitute found for Bahnschrift is asked for its
  // condensed face as well.
  const auto stretch =
      style.family() == FontFamily::Bahnschrift ? DWRITE_FONT_STRETCH_CONDENSED : DWRITE_FONT_STRETCH_NORMAL;
  ComPtr<IDWriteTextFormat> format;
  HRESULT hr =
      gfx.dwrite_factory->CreateTextFormat(family.c_str(), nullptr, static_cast<DWRITE_FONT_WEIGHT>(style.weight()),
                                           style.italic() ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
                                           stretch, size, L"en-us", format.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(gfx_error("IDWriteFactory::CreateTextFormat", hr));
  if (!format) return std::unexpected(gfx_error("IDWriteFactory::CreateTextFormat", E_POINTER));
  // Optional: with no fallback object or no IDWriteTextFormat1 the format is still used, with
  // DirectWrite's default fallback.
  if (IDWriteFontFallback* fallback = font_fallback(gfx)) {
    ComPtr<IDWriteTextFormat1> format1;
    if (SUCCEEDED(format.As(&format1))) format1->SetFontFallback(fallback);
  }
  // Indexed by the value of TextAlign, so the order here must follow that enum. A value past the
  // end is read as leading.
  static const DWRITE_TEXT_ALIGNMENT aligns[] = {DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_TEXT_ALIGNMENT_CENTER,
                                                 DWRITE_TEXT_ALIGNMENT_TRAILING};
  const auto a = static_cast<size_t>(align);
  hr = format->SetTextAlignment(aligns[a < 3 ? a : 0]);
  if (FAILED(hr)) return std::unexpected(gfx_error("IDWriteTextFormat::SetTextAlignment", hr));
  hr = format->SetParagraphAlignment(wrap ? DWRITE_PARAGRAPH_ALIGNMENT_NEAR : DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
  if (FAILED(hr)) return std::unexpected(gfx_error("IDWriteTextFormat::SetParagraphAlignment", hr));
  if (!wrap) {
    hr = format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    if (FAILED(hr)) return std::unexpected(gfx_error("IDWriteTextFormat::SetWordWrapping", hr));
    ComPtr<IDWriteInlineObject> ellipsis;
    // The sign takes its look from the format, so it is made once the font and fallback are set.
    hr = gfx.dwrite_factory->CreateEllipsisTrimmingSign(format.Get(), ellipsis.GetAddressOf());
    if (FAILED(hr)) return std::unexpected(gfx_error("IDWriteFactory::CreateEllipsisTrimmingSign", hr));
    // Cuts between characters, not words, and sets no delimiter to keep text after the ellipsis.
    DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
    hr = format->SetTrimming(&trimming, ellipsis.Get());
    if (FAILED(hr)) return std::unexpected(gfx_error("IDWriteTextFormat::SetTrimming", hr));
  }
  // Stored last, so a format whose setup failed midway never reaches the cache and the next call
  // starts afresh.
  gfx.text_formats[key] = format;
  return format;
}

Checked<ComPtr<IDWriteTextLayout>, GfxError> DwriteTypesetter::make_dwrite_layout(std::string_view text,
                                                                                        TextStyle style,
                                                                                        TextAlign align, float width,
                                                                                        float height, bool wrap) {
  const std::wstring wide = utf8_to_wide(text);
  auto format = text_format(gfx_, style, align, wrap);
  if (!format) return std::unexpected(format.error());
  ComPtr<IDWriteTextLayout> layout;
  // Width and height are raised to at least 1. Written as a test for >= 1, this also turns NaN
  // into 1, since comparisons with NaN are false.
  HRESULT hr =
      gfx_.dwrite_factory->CreateTextLayout(wide.data(), static_cast<UINT32>(wide.size()), format->Get(),
                                            width >= 1 ? width : 1, height >= 1 ? height : 1, layout.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(gfx_error("IDWriteFactory::CreateTextLayout", hr));
  if (!layout) return std::unexpected(gfx_error("IDWriteFactory::CreateTextLayout", E_POINTER));
  layout->SetTypography(gfx_.typography.Get(), DWRITE_TEXT_RANGE{0, static_cast<UINT32>(wide.size())});
  // Lets a word wider than the line break inside itself. Set on the layout, so the shared format
  // stays as it is; unwrapped text keeps the format's no-wrap setting.
  if (wrap) layout->SetWordWrapping(DWRITE_WORD_WRAPPING_EMERGENCY_BREAK);
  return layout;
}

Checked<TextLayoutPtr, TextError> DwriteTypesetter::make_text_layout(std::string_view text, TextStyle style,
                                                                           TextAlign align, float width, float height,
                                                                           bool wrap) {
  auto layout = make_dwrite_layout(text, style, align, width, height, wrap);
  if (!layout) return std::unexpected(TextError{static_cast<int32_t>(layout.error().hr), layout.error().text()});
  // Counted in UTF-16 units, the unit of DirectWrite's positions, because bytes would be too many
  // for non-ASCII text: é is two bytes but one unit. caret_rect uses it as its upper limit.
  const auto length = static_cast<uint32_t>(utf8_to_utf16(text).size());
  return std::make_unique<DwriteTextLayout>(gfx_, std::move(*layout), style, length);
}

DwriteTextLayout::DwriteTextLayout(Gfx& gfx, ComPtr<IDWriteTextLayout> layout, TextStyle style, uint32_t length)
    : gfx_(gfx), layout_(std::move(layout)), style_(style), length_(length) {}

std::optional<TextMetrics> DwriteTextLayout::metrics() const {
  DWRITE_TEXT_METRICS m{};
  if (FAILED(layout_->GetMetrics(&m))) return std::nullopt;
  TextMetrics out;
  out.left = m.left;
  out.top = m.top;
  out.width = m.width;
  out.width_including_trailing_whitespace = m.widthIncludingTrailingWhitespace;
  out.height = m.height;
  out.layout_width = m.layoutWidth;
  out.layout_height = m.layoutHeight;
  out.line_count = m.lineCount;
  return out;
}

// Positive values reach outside the layout box, negative ones stay inside: -3 on the left means
// the ink starts 3 in from the edge.
std::optional<TextOverhang> DwriteTextLayout::overhang() const {
  DWRITE_OVERHANG_METRICS o{};
  if (FAILED(layout_->GetOverhangMetrics(&o))) return std::nullopt;
  return TextOverhang{o.left, o.top, o.right, o.bottom};
}

std::vector<LineMetrics> DwriteTextLayout::line_metrics() const {
  UINT32 count = 0;
  // Asks only for the count. With no buffer the call reports an error even when all is well, so
  // its result is not tested.
  layout_->GetLineMetrics(nullptr, 0, &count);
  std::vector<DWRITE_LINE_METRICS> lines(count);
  std::vector<LineMetrics> out;
  if (!count || FAILED(layout_->GetLineMetrics(lines.data(), count, &count))) return out;
  for (const auto& l : lines)
    out.push_back(LineMetrics{l.length, l.trailingWhitespaceLength, l.newlineLength, l.height, l.baseline});
  return out;
}

// Rebuilds each line's place and its clusters' places in the layout box. DirectWrite gives lines
// and clusters as two flat lists without coordinates, so heights and widths are summed up and the
// alignment is applied by hand. Empty if either list can't be read.
std::vector<DwriteTextLayout::Line> DwriteTextLayout::measured_lines() const {
  std::vector<Line> out;
  UINT32 line_count = 0, cluster_count = 0;
  layout_->GetLineMetrics(nullptr, 0, &line_count);
  layout_->GetClusterMetrics(nullptr, 0, &cluster_count);
  std::vector<DWRITE_LINE_METRICS> lines(line_count);
  std::vector<DWRITE_CLUSTER_METRICS> clusters(cluster_count);
  if (!line_count || FAILED(layout_->GetLineMetrics(lines.data(), line_count, &line_count))) return out;
  if (cluster_count && FAILED(layout_->GetClusterMetrics(clusters.data(), cluster_count, &cluster_count))) return out;
  const float max_w = layout_->GetMaxWidth(), max_h = layout_->GetMaxHeight();
  float total = 0;
  for (const auto& l : lines) total += l.height;
  // Top of the first line. Centred, three lines of 20 in a box of 100 start at (100 - 60) / 2 =
  // 20.
  float y = 0;
  switch (layout_->GetParagraphAlignment()) {
    case DWRITE_PARAGRAPH_ALIGNMENT_CENTER: y = (max_h - total) / 2; break;
    case DWRITE_PARAGRAPH_ALIGNMENT_FAR: y = max_h - total; break;
    default: break;
  }
  // Both run on across lines: each line takes clusters until pos reaches its end, and the next
  // goes on from there.
  size_t ci = 0;
  uint32_t pos = 0;
  for (const auto& l : lines) {
    Line line;
    line.y = y;
    line.height = l.height;
    y += l.height;
    // Trailing whitespace keeps its clusters but does not count towards the width used for
    // alignment. Take three clusters 10, 10 and 4 wide, the last a space: the width is 20, so
    // centred in 100 the line starts at 40 and the space lies at 60.
    const uint32_t end = pos + l.length, shown_end = end - l.trailingWhitespaceLength;
    float x = 0, width = 0;
    while (ci < clusters.size() && pos < end) {
      const auto& c = clusters[ci++];
      line.clusters.push_back(Cluster{pos, c.length, x, c.width, c.isNewline != 0});
      x += c.width;
      if (pos < shown_end) width = x;
      pos += c.length;
    }
    float offset = 0;
    switch (layout_->GetTextAlignment()) {
      case DWRITE_TEXT_ALIGNMENT_CENTER: offset = (max_w - width) / 2; break;
      case DWRITE_TEXT_ALIGNMENT_TRAILING: offset = max_w - width; break;
      default: break;
    }
    // Done after the walk because the offset depends on the finished width; until here x is
    // measured from the line's own start.
    for (Cluster& c : line.clusters) c.x += offset;
    out.push_back(std::move(line));
  }
  return out;
}

std::vector<RectF> DwriteTextLayout::hit_test_range(TextRange range) const {
  std::vector<RectF> out;
  UINT32 count = 0;
  HRESULT hr = layout_->HitTestTextRange(range.start, range.length, 0, 0, nullptr, 0, &count);
  // Only E_NOTIMPL leads to the rebuilt lines. The error for a missing buffer is expected here,
  // and count then tells how many boxes there are.
  if (hr != E_NOTIMPL) {
    if (!count) return out;
    std::vector<DWRITE_HIT_TEST_METRICS> hits(count);
    if (FAILED(layout_->HitTestTextRange(range.start, range.length, 0, 0, hits.data(), count, &count))) return out;
    for (UINT32 i = 0; i < count; ++i) out.push_back(RectF{hits[i].left, hits[i].top, hits[i].width, hits[i].height});
    return out;
  }
  // 64 bits, so that a start plus a length near the 32-bit limit does not wrap round to a small
  // end.
  const uint64_t lo = range.start, hi = lo + range.length;
  for (const Line& line : measured_lines()) {
    bool any = false;
    float x0 = 0, x1 = 0;
    for (const Cluster& c : line.clusters) {
      // Any overlap takes the whole cluster, so half a surrogate pair selects its full glyph. With
      // clusters 10 wide from x 0, start 1 and length 2 give one box from 10 to 30. Newlines are
      // left out, so a line touched only at its newline gives no box.
      if (c.pos < hi && c.pos + c.length > lo && !c.newline) {
        if (!any) x0 = c.x;
        any = true;
        x1 = c.x + c.width;
      }
    }
    if (any) out.push_back(RectF{x0, line.y, x1 - x0, line.height});
  }
  return out;
}

HitTestPoint DwriteTextLayout::hit_test_point(Point p) const {
  BOOL trailing = FALSE, inside = FALSE;
  DWRITE_HIT_TEST_METRICS m{};
  HitTestPoint out;
  HRESULT hr = layout_->HitTestPoint(p.x, p.y, &trailing, &inside, &m);
  if (SUCCEEDED(hr)) {
    out.position = m.textPosition;
    out.trailing = trailing;
    out.inside = inside;
    return out;
  }
  // Any other error returns the default result, without trying the rebuilt lines.
  if (hr != E_NOTIMPL) return out;
  auto lines = measured_lines();
  if (lines.empty()) return out;
  // Stops at the last line at the latest, so a point above the text goes to the first line and one
  // below it to the last. in_y records whether the point was really level with the text.
  size_t li = 0;
  while (li + 1 < lines.size() && p.y >= lines[li].y + lines[li].height) ++li;
  const bool in_y = p.y >= lines.front().y && p.y < lines.back().y + lines.back().height;
  const Line& line = lines[li];
  const Cluster* last = nullptr;
  for (const Cluster& c : line.clusters) {
    // Stopping at the newline makes a point to the right of the text land on the last visible
    // character, not behind the line break.
    if (c.newline) break;
    if (p.x < c.x && !last) {
      out.position = c.pos;
      return out;
    }
    if (p.x < c.x + c.width) {
      out.position = c.pos;
      // The half decides the side: on a cluster from 20 to 30, x 24 is leading and x 25 trailing.
      out.trailing = p.x >= c.x + c.width / 2;
      out.inside = in_y;
      return out;
    }
    last = &c;
  }
  // Right of the line's text: the trailing side of its last cluster. A line with nothing but a
  // newline gives the newline's own position.
  if (last) {
    out.position = last->pos;
    out.trailing = true;
  } else if (!line.clusters.empty()) {
    out.position = line.clusters.front().pos;
  }
  return out;
}

// A box of no width at the leading or trailing edge of the character, as high as its line.
std::optional<RectF> DwriteTextLayout::caret_rect(uint32_t position, bool trailing) const {
  FLOAT x = 0, y = 0;
  DWRITE_HIT_TEST_METRICS m{};
  HRESULT hr = layout_->HitTestTextPosition(position, trailing, &x, &y, &m);
  if (SUCCEEDED(hr)) return RectF{x, y, 0, m.height};
  // A position equal to the length is allowed: it is the caret after the last character.
  if (hr != E_NOTIMPL || position > length_) return std::nullopt;
  auto lines = measured_lines();
  for (const Line& line : lines)
    for (const Cluster& c : line.clusters)
      if (position >= c.pos && position < c.pos + c.length)
        return RectF{trailing ? c.x + c.width : c.x, line.y, 0, line.height};
  if (lines.empty()) return std::nullopt;
  const Line& last = lines.back();
  // Reached when no cluster holds the position, as at the end of the text: for three clusters 10
  // wide from x 0, position 3 gives x 30.
  const float end = last.clusters.empty() ? 0 : last.clusters.back().x + last.clusters.back().width;
  return RectF{end, last.y, 0, last.height};
}

// The same lower limit of 1 as at creation, NaN included.
void DwriteTextLayout::set_max_width(float w) { layout_->SetMaxWidth(w >= 1 ? w : 1); }
void DwriteTextLayout::set_max_height(float h) { layout_->SetMaxHeight(h >= 1 ? h : 1); }

// Only recorded here; the DirectWrite layout is not told. Ranges stay in the order of the calls,
// overlaps included, for whoever reads colour_ranges.
bool DwriteTextLayout::set_colour(TextRange range, const Rgba& colour) {
  colours_.push_back({range, colour});
  return true;
}

bool DwriteTextLayout::set_weight(TextRange range, int weight) {
  return SUCCEEDED(layout_->SetFontWeight(static_cast<DWRITE_FONT_WEIGHT>(weight), dw_range(range)));
}

bool DwriteTextLayout::set_italic(TextRange range, bool italic) {
  return SUCCEEDED(
      layout_->SetFontStyle(italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, dw_range(range)));
}

bool DwriteTextLayout::set_family(TextRange range, FontFamily family) {
  // The size is the one the layout was made with. A range enlarged through set_size from 14 to 30
  // still gets the interface font's text family, not the display one.
  const std::wstring name = resolve_font_family(gfx_, family, style_.size());
  return SUCCEEDED(layout_->SetFontFamilyName(name.c_str(), dw_range(range)));
}

bool DwriteTextLayout::set_size(TextRange range, float size) {
  // Written this way round to refuse NaN together with zero and negative sizes.
  if (!(size > 0)) return false;
  return SUCCEEDED(layout_->SetFontSize(size, dw_range(range)));
}

bool DwriteTextLayout::set_underline(TextRange range, bool on) {
  return SUCCEEDED(layout_->SetUnderline(on, dw_range(range)));
}

bool DwriteTextLayout::set_strikethrough(TextRange range, bool on) {
  return SUCCEEDED(layout_->SetStrikethrough(on, dw_range(range)));
}

bool DwriteTextLayout::set_character_spacing(TextRange range, float leading, float trailing, float minimum_advance) {
  ComPtr<IDWriteTextLayout1> l1;
  // Spacing needs IDWriteTextLayout1; an engine without it gets false and the layout stays
  // unchanged.
  if (FAILED(layout_.As(&l1))) return false;
  return SUCCEEDED(l1->SetCharacterSpacing(leading, trailing, minimum_advance, dw_range(range)));
}

bool DwriteTextLayout::set_blank(TextRange range, float width) {
  // Zero is a valid width and hides the range; an empty range, a negative width or NaN is refused.
  if (!range.length || !(width >= 0)) return false;
  ComPtr<IDWriteInlineObject> blank;
  // Attach takes over the reference the object is born with. The layout holds its own, so the
  // object outlives this function when the call succeeds.
  blank.Attach(new BlankObject(width));
  return SUCCEEDED(layout_->SetInlineObject(blank.Get(), dw_range(range)));
}

bool DwriteTextLayout::set_uniform_line_spacing(float spacing, float baseline) {
  // Uniform means every line gets this height and baseline, even one with larger text or a taller
  // fallback font.
  return SUCCEEDED(layout_->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM, spacing, baseline));
}

}  // namespace velka
