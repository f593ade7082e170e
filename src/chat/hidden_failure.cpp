/*
 * Builds the sentence for a failed request with one SecretHider, made from the sent headers and
 * applied both before and after the caller's callback.
 */
#include "chat/hidden_failure.h"

#include "chat/model_error.h"
#include "json/json.h"
#include "net/secret_hider.h"

namespace velka {

std::string hidden_failure(const std::vector<HttpHeader>& sent, std::string_view body,
                           const std::function<std::string(std::string_view body)>& sentence) {
  const SecretHider hider(request_secrets(sent));
  return hider.hidden(sentence(hider.hidden(body)));
}

std::string hidden_model_error(const std::vector<HttpHeader>& sent, uint32_t status, std::string_view body) {
  return hidden_failure(sent, body, [status](std::string_view hidden) {
    // A body that does not parse becomes null, which gives the sentence with the status alone.
    return model_error_sentence(status, json::parse(hidden).value_or(json::Value()));
  });
}

}  // namespace velka
