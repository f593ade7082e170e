#pragma once
// What the painters keep between a panel's size query and its paint, and
// from one refresh to the next: theirs alone. They are handed a const App,
// so the App holds this behind a pointer it never changes
// (`App::panel_cache`); nothing but the painters writes it.

#include <memory>

#include "comp/picture.h"
#include "md/markdown_stream.h"

namespace velka {

// The chat answer as the chat panel last laid it out, so that a streaming
// answer is laid out once per refresh and only where it changed.
struct ChatAnswerCache {
  // The island measures its panels with the scene's typesetter, which is no
  // canvas, and paints them into picture recorders over it, which draw only
  // layouts a recorder made. So the size query lays the answer out through
  // this recorder over the typesetter it was given, and a paint into a
  // recorder draws those same layouts. A canvas measured with and painted on
  // directly lays the answer out itself.
  const Typesetter* measured_with = nullptr;
  std::unique_ptr<PictureRecorder> recorder;
  MarkdownStreamLayout answer;
  MarkdownStreamLayout error_line;  // under an answer that broke off
};

struct PanelCache {
  ChatAnswerCache chat_answer;
};

}  // namespace velka
