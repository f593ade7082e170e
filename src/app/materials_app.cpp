/*
 * Starts class-materials searches from a typed line or a Today row and folds their outcomes back
 * into the island. Both ways take a fresh request number, start the worker and put a Searching job
 * with that number in app.materials. The worker answers by posting a UI event, and once the
 * outcome is in app.materials, note_materials_outcome logs a failure and restores the typed text.
 * materials_typed and its request number tie that text to its own search.
 */
#include "app/materials_app.h"

#include <utility>

#include "app/island_host.h"
#include "app/notices.h"
#include "app/refresh.h"
#include "app/text_input.h"
#include "app/ui_events.h"
#include "appfiles/log.h"
#include "daytext/daytext.h"
#include "digest/materials.h"
#include "net/url.h"

namespace velka {

namespace {

void post_materials(MaterialsJob job) { post_ui_event(UiEvent::Materials{std::move(job)}); }

}  // namespace

// Both callbacks hold their own copy of the address, so they stay usable whatever later happens to
// app, and a later change of digest_url reaches only a starter made after it.
MaterialsStarter materials_threads(const App& app) {
  const std::string url = app.config.digest_url;
  return {[url](std::string subject, std::string topic, std::string kind, uint64_t request) {
            digest::spawn_materials_search(url, std::move(subject), std::move(topic), std::move(kind), request,
                                           post_materials);
          },
          [url](std::string search_id, uint64_t request) {
            digest::spawn_materials_resume(url, std::move(search_id), request, post_materials);
          }};
}

void submit_typed_material_request(App& app, const MaterialsStarter& start) {
  const std::string typed = std::exchange(app.input_text, InputLine{}).text;
  const auto request = digest::parse_materials_request(typed);
  if (!request) {
    // The job keeps its request number, so a search still under way is
    // not disowned by a mistyped second one.
    app.materials.state = MaterialsJob::Notice{std::string(digest::kMaterialsHint)};
    // The hint is a Notice too, so without this failed_material_text would offer the text of an
    // earlier search whose number still matches.
    app.materials_typed.clear();
    refresh_island(app);
    return;
  }
  const uint64_t n = digest::next_materials_request();
  start.search(request->subject, request->topic, request->kind, n);
  leave_input_mode(app);
  app.materials_typed = typed;
  app.materials_typed_request = n;
  app.materials = MaterialsJob{MaterialsJob::Searching{request->subject, request->topic, app.host->now()}, n};
  refresh_island(app);
}

void submit_typed_material_request(App& app) { submit_typed_material_request(app, materials_threads(app)); }

// A search from a Today row takes a new number but leaves materials_typed_request alone: with 7
// typed and 8 from a row, a failure of 8 finds 8 != 7 and offers no text.
std::string_view failed_material_text(const App& app) {
  if (!std::holds_alternative<MaterialsJob::Notice>(app.materials.state) ||
      app.materials.request != app.materials_typed_request)
    return {};
  return app.materials_typed;
}

void keep_failed_material_request(App& app) {
  const std::string_view text = failed_material_text(app);
  app.input_text = InputLine{std::string(text), text.size(), false};
}

void note_materials_outcome(App& app) {
  if (std::holds_alternative<MaterialsJob::Found>(app.materials.state)) return app.materials_failures.end();
  const auto* notice = std::get_if<MaterialsJob::Notice>(&app.materials.state);
  if (!notice) return;
  if (app.materials_failures.starts(notice->text))
    append_log_line("materials: a search at " + loggable_address(app.config.digest_url) + " failed: " +
                    notice->text.substr(0, notice->text.find_first_of("\r\n")));
  // The field that keeps what was typed takes the next key and Enter at
  // once: typing there starts again, as the view opened now would start it.
  if (app.input_mode == InputMode::TestRequest && app.input_text.text.empty())
    keep_failed_material_request(app);
  else if (app.input_mode == InputMode::Off && app.mode == IslandMode::Materials)
    enter_input_mode(app, InputMode::TestRequest);
}

void request_material_quiz(App& app, uint64_t index, const MaterialsStarter& start) {
  if (!app.report) return;
  const auto items = school_items_due_from(*app.report, app.host->local_now());
  if (index >= items.size()) return;
  const TestPrep item = *items[index];
  const digest::MaterialsAction action = digest::materials_action_for(app.materials, item);
  if (action.kind == digest::MaterialsAction::Kind::OpenOnly) return open_materials_view(app);
  const uint64_t n = digest::next_materials_request();
  if (action.kind == digest::MaterialsAction::Kind::Resume)
    start.resume(action.search_id, n);
  else
    start.search(item.subject, item.topic, action.kind_word, n);
  // Searching must be in place before the view opens: in Idle or Notice open_materials_view would
  // open the input field instead of showing the search.
  app.materials = MaterialsJob{MaterialsJob::Searching{item.subject, item.topic, app.host->now()}, n};
  open_materials_view(app);
}

void request_material_quiz(App& app, uint64_t index) { request_material_quiz(app, index, materials_threads(app)); }

}  // namespace velka
