#pragma once
// What a user is shown of a service's failed reply, with every secret the
// request carried hidden. A service may quote the request back in its body,
// so the body is hidden before a sentence is made of it; reading the body
// decodes its JSON escapes, which may spell a secret the body as it came did
// not, so the sentence is hidden too.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.h"

namespace velka {

// `sentence` of the failed reply's `body`, `sent` being the headers of its
// request.
std::string hidden_failure(const std::vector<HttpHeader>& sent, std::string_view body,
                           const std::function<std::string(std::string_view body)>& sentence);

// The model_error_sentence (model_error.h) of a reply of `status` whose body
// came as `body`, hidden so.
std::string hidden_model_error(const std::vector<HttpHeader>& sent, uint32_t status, std::string_view body);

}  // namespace velka
