#pragma once
// The sentence of a chat-completions reply other than 200, as the mood
// playlists and the ring centre's assistant show it: "The model answered
// with an error (429)", and when the service said why in words worth
// reading, ": " and the first 120 characters of what it said. A page of
// markup, a row of filler, bytes that are no text or no message at all add
// nothing after the status.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"

namespace velka {

inline constexpr size_t kModelErrorMessageChars = 120;

// Whether a service's message is words a user can read.
bool service_message_reads_as_words(std::string_view message);

// The sentence for a reply of `status` whose body read as `body` (JSON null
// when it did not read): the message at "error" then "message", else at the
// top-level "message", only a string counting.
std::string model_error_sentence(uint32_t status, const json::Value& body);

// Where the service's own words start in such a sentence; none for any other
// failure. What comes before them is the program's sentence.
std::optional<size_t> model_error_quote_start(std::string_view failure);

}  // namespace velka
