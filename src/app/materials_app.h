#pragma once
// The class-materials searches the island asks for: a test typed into the
// Materials field, or a test-preparation row of the Today tab. The searches
// run on "velka-materials" threads and answer as worker events.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/app.h"

namespace velka {

// How a search is started; the real one posts its outcome to the island.
struct MaterialsStarter {
  std::function<void(std::string subject, std::string topic, std::string kind, uint64_t request)> search;
  std::function<void(std::string search_id, uint64_t request)> resume;
};
MaterialsStarter materials_threads(const App& app);

// Enter in the Materials field: "Subject: what the test covers" starts a
// search and leaves the field; anything else shows the hint and keeps the
// field, emptied, for another try.
void submit_typed_material_request(App& app, const MaterialsStarter& start);
void submit_typed_material_request(App& app);

// What was typed for the search whose failure the view says, which the
// field keeps for the next try; empty in any other state.
std::string_view failed_material_text(const App& app);
// The input line holds it, the caret after it, so that Enter asks again.
void keep_failed_material_request(App& app);
// A search's outcome arrived and was taken: a failure is logged once a
// streak (a search found ends it), and what was typed for it comes back at
// once into the field when that is open and still empty.
void note_materials_outcome(App& app);

// A click on test-preparation row `index` of the Today tab: shows the search
// already under way or found for it, else resumes or starts one.
void request_material_quiz(App& app, uint64_t index, const MaterialsStarter& start);
void request_material_quiz(App& app, uint64_t index);

}  // namespace velka
