#pragma once
// The quick-chat panel: the input box with the model label, the history
// line, the answer as markdown and the footer controls, and the panel's
// height, which grows with the input and the conversation. The answer's
// layout is kept in the painters' cache (`ChatAnswerCache`, `App::panel_cache`)
// between the size query and the paint and while it streams; everything else is laid out afresh each time.

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "gfx/canvas.h"
#include "md/markdown_layout.h"
#include "island/panel_action.h"

namespace velka {

inline constexpr float kChatPanelWidth = 520;
inline constexpr std::string_view kChatPlaceholder = "Ask anything · Tab pastes your clipboard";

// The display name of the configured model, as the label shows it.
std::string chat_model_label(const App& app);

// The input text (or the placeholder) wrapped beside the model label.
std::optional<TextLayoutPtr> layout_chat_placeholder(Typesetter& ts, const App& app);

// The growth of the input box above its one-line height: the text's height
// over 19, the text counted up to 152.
float chat_input_growth(Typesetter& ts, const App& app);

// The question line above the answer: the newest question, with the number
// of earlier ones; never more than two lines, a longer one cut at a word
// with "…".
struct ChatHistoryLine {
  TextLayoutPtr layout;
  float height = 0;  // the height shown
};
std::optional<ChatHistoryLine> chat_history_line(Typesetter& ts, const App& app);

// The text the answer area shows: the answer so far, else the error, else
// what the model is doing; nothing without a conversation.
std::optional<std::string> chat_answer_text(const App& app);
// The error of a turn that failed after some of its answer came (a stream
// that broke off): drawn in the error colour under what came, which stays
// to be read and copied. Nothing when the error stands alone or there is
// none.
std::optional<std::string> chat_error_under_answer(const App& app);
// The line under an answer the user stopped, in place of one when nothing
// of it came; none otherwise.
inline constexpr std::string_view kChatStoppedMark = "Stopped";
std::optional<TextLayoutPtr> chat_stopped_line(Typesetter& ts, const App& app);
// The answer's blocks laid out with ts, kept in the frame's cache: the same
// answer again costs nothing, and a longer one only the blocks that changed.
// Valid until the next call.
const std::vector<LaidOutBlock>& layout_chat_answer(Typesetter& ts, const App& app);
// The blocks of chat_error_under_answer, kept the same way; none without it.
const std::vector<LaidOutBlock>& layout_chat_error_line(Typesetter& ts, const App& app);

// The panel's height for its current contents.
float chat_panel_height(Typesetter& ts, const App& app);

// The painter itself is paint_chat_panel (panels/views.h); it hands back the
// caret with its targets.

// The "/model" picker layer, W wide: the header and status, the rows from
// the first shown one with the highlight, the configured model's check and
// the free badges, and the scroll thumb. Each row's region chooses its
// model.
std::vector<HitRegion> paint_model_picker(Canvas& c, const App& app, float W);

}  // namespace velka
