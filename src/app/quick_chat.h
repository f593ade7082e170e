#pragma once
// The quick chat as the island's model drives it: asking, stopping, a new
// chat, and the "/model" picker's state in the App. The rules themselves
// are the chat module's; these apply them to the App's fields.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace velka {

// Enter in the quick-chat input: the input line is emptied in every case;
// a question that is not blank, asked while no answer streams, becomes the
// next turn and goes to the worker.
void send_chat_question(App& app);

// The stop control: the turn ends without another word from the worker, and
// what came of the answer stays, marked as stopped.
void stop_chat_answer(App& app);

// Ctrl+N and the new-chat control: the turn in progress is cancelled, the
// history emptied and a new session begun; events of the old turn still
// queued are dropped by the turn test.
void start_new_chat(App& app);

// The panel held under the pointer. Stop stands at the panel's foot, which
// moves with every growth of the answer: while the pointer is on the panel
// it keeps the height it last showed Stop at, so a click aimed at Stop
// lands on it, and the answer runs on within it. An answer that ends (or is
// stopped, or fails) with the panel held leaves it so while the pointer
// rests there, so nothing springs under a still hand; the panel takes the
// room it needs once the pointer leaves.
bool chat_panel_held(const App& app);
// The answer's stream ends (done, failed or stopped): the panel held now
// stays held until the pointer leaves. Called before the stream's flag
// drops.
void note_chat_stream_end(App& app);
// The pointer has left the island: a panel held past its answer's end
// takes its room.
void release_held_chat_panel(App& app);

// The text the copy control copies: the last answer, as far as it came.
std::optional<std::string> chat_answer_to_copy(const App& app);
// The copy control: that answer goes onto the clipboard and to the front of
// the clipboard history; nothing without one.
void copy_last_chat_answer(App& app);

// The "/model" filter of the quick-chat input, only while the chat panel
// is open in quick-chat input.
std::optional<std::string> parse_model_command(const App& app);

// The picker's rows: the merged list filtered by the command.
std::vector<std::string> build_model_picker_list(const App& app);
uint64_t find_chat_model_row(const App& app);

// How many picker rows fit beside the panel (1 to 7), from the height the
// panel had at its last paint; until it has been painted the picker shows
// its most.
uint64_t model_picker_visible_rows(const App& app);
// The same for a panel H high docked so in a work area A x B: the picker
// goes on the side of the panel away from the screen edge it leans on.
uint64_t model_picker_rows_beside(const Dock& dock, float A, float B, float H);
void clamp_model_picker_scroll(App& app);
void move_model_picker_selection(App& app, long step);

// Picks the model: the App's setting, config.json's "chat_model", and the
// input emptied, which closes the picker.
void set_chat_model(App& app, const std::string& id);

}  // namespace velka
