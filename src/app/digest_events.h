#pragma once
// The school-digest events merged into the App: what is kept, and what is
// announced when, with which sound. Each returns true (the batch refreshes).

#include <string_view>
#include <vector>

#include "app/app.h"

namespace velka {

bool apply_digest_feed(App& app, std::vector<Digest> entries, bool fresh);
bool apply_materials(App& app, MaterialsJob state);
bool apply_report(App& app, Report report, bool show);
bool apply_asks(App& app, Feed feed);
bool apply_urgent(App& app, UrgentFeed feed);

// An http or https address with a host and no control characters or
// spaces: the only kind the asks panel link may hand to the shell.
bool is_web_address(std::string_view text);

}  // namespace velka
