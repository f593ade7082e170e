/*
 * Takes quick-chat requests off a channel and answers them through the sink, over one transport
 * opened before the first request is received. run_chat_worker supplies the network connection and
 * search service and hands over to the loop, which picks a handler by the alternative the request
 * holds. A turn resolves the key and leaves the streaming to stream_chat_reply, while a model list
 * is fetched and parsed here. Refusals and failed list fetches end as events carrying a sentence.
 */
#include "chat/chat_worker.h"

#include "chat/chat_cancel.h"
#include "chat/chat_request.h"
#include "json/json.h"
#include "net/http.h"
#include "net/url.h"

namespace velka {

namespace {

// Holds borrowed pointers, views and references, so it must not outlive the call that builds it.
// endpoint and transport are null together, and the handlers dereference both unchecked: serve has
// to test endpoint first.
struct Served {
  const HttpUrl* endpoint;  // null: every request is refused
  ChatTransport* transport;
  std::string_view refusal;
  const ChatWorkerDeps& deps;
  const ChatSink& sink;

  void post_error(uint64_t turn_id, std::string_view text) const {
    sink.chat(ChatEvent{ChatEvent::Error, turn_id, std::string(text)});
  }
  void post_models_error(std::string text) const { sink.models(ModelListEvent{std::move(text)}); }

  // The key, when one exists and may travel to the endpoint; else the
  // sentence to show.
  std::variant<std::string, std::string_view> key() const {
    // A missing key is reported ahead of an insecure address, and an unset lookup function counts
    // as no key.
    auto key = deps.chat_key ? deps.chat_key() : std::nullopt;
    if (!key) return kNoChatKey;
    if (!may_carry_secret(http_url_text(*endpoint))) return kChatEndpointNotSecure;
    return std::move(*key);
  }

  // Passes no headers, so no key is looked up or sent, and a failure here is not reported.
  void warm() const {
    void* request = transport->open("GET", models_url_for_endpoint(endpoint->path));
    if (!request) return;
    std::string ignored;
    if (transport->send(request, {}, {}) != 0) read_chat_body(*transport, request, ignored, 0);
    transport->close(request);
  }

  void turn(ChatRequest::Turn& t) const {
    // A turn may be cancelled while it waits in the queue; it then ends here with no event and no
    // key lookup.
    if (chat_turn_cancelled(t.turn_id)) return;
    auto key = this->key();
    if (auto* refusal = std::get_if<std::string_view>(&key)) return post_error(t.turn_id, *refusal);
    ChatTurnSpec spec{t.turn_id, std::move(std::get<std::string>(key)), std::move(t.session_id),
                      std::move(t.model), std::move(t.context), endpoint->path};
    std::optional<std::string> search_key = deps.search_key ? deps.search_key() : std::nullopt;
    ChatTurnTools tools;
    tools.can_search = search_key.has_value();
    // Captures this function's locals by reference, so the callback may run only until
    // stream_chat_reply returns.
    tools.answer = [&](const ChatToolCall& call) {
      return answer_tool_call(search_key, spec.turn_id, call, sink.chat, deps.search);
    };
    stream_chat_reply(*transport, spec, tools, deps.today(), sink.chat);
  }

  void models() const {
    auto key = this->key();
    if (auto* refusal = std::get_if<std::string_view>(&key)) return post_models_error(std::string(*refusal));
    auto headers = http_header_block({{"Authorization", "Bearer " + std::get<std::string>(key)}});
    void* request = transport->open("GET", models_url_for_endpoint(endpoint->path));
    // The request is opened before the headers are checked, so when the key yields no header block
    // it must still be closed. Both cases are shown as unreachable.
    if (!request || !headers) {
      if (request) transport->close(request);
      return post_models_error(std::string(kChatUnreachable));
    }
    uint32_t status = transport->send(request, *headers, {});
    std::string body;
    // Asking for one byte over the cap lets a body of exactly 1,048,576 bytes pass the size test
    // below, while a longer one shows itself by its extra byte.
    bool whole = status != 0 && read_chat_body(*transport, request, body, kModelListBodyCap + 1);
    transport->close(request);
    if (status == 0) return post_models_error(std::string(kChatUnreachable));
    if (status != 200) return post_models_error("OpenCode Go answered " + std::to_string(status) + ".");
    auto ids = whole && body.size() <= kModelListBodyCap ? parse_model_list(body) : std::nullopt;
    if (!ids) return post_models_error(std::string(kNoModelList));
    sink.models(ModelListEvent{std::move(*ids)});
  }

  void serve(ChatRequest& request) const {
    if (auto* t = std::get_if<ChatRequest::Turn>(&request.value)) {
      if (!endpoint) return post_error(t->turn_id, refusal);
      return turn(*t);
    }
    if (std::holds_alternative<ChatRequest::Models>(request.value)) {
      if (!endpoint) return post_models_error(std::string(refusal));
      return models();
    }
    // What is left is Warm, dropped silently when there is no endpoint.
    if (endpoint) warm();
  }
};

}  // namespace

std::optional<std::vector<std::string>> parse_model_list(std::string_view body) {
  auto root = json::parse(body, {.max_depth = 64, .duplicates = json::Duplicates::LastWins});
  if (!root || !root->is_object()) return std::nullopt;
  const json::Value* data = root->find("data");
  if (!data || !data->is_array()) return std::nullopt;
  std::vector<std::string> ids;
  for (const json::Value& model : data->as_array()) {
    // Counts the ids kept, not the entries seen: malformed entries are skipped without using up a
    // place.
    if (ids.size() == kModelListCap) break;
    const json::Value* id = model.is_object() ? model.find("id") : nullptr;
    if (id && id->is_string()) ids.push_back(id->as_string());
  }
  if (ids.empty()) return std::nullopt;
  return ids;
}

std::optional<std::string> usable_chat_endpoint(std::string_view setting) {
  if (!parse_http_url(setting)) return std::nullopt;
  return std::string(setting);
}

void serve_chat_requests(Receiver<ChatRequest>& requests, const std::optional<HttpUrl>& endpoint,
                         const ChatWorkerDeps& deps, const ChatSink& sink) {
  // An unset connect function counts as a failed connection. The transport lives here because
  // served keeps only the raw pointer.
  std::unique_ptr<ChatTransport> transport = endpoint && deps.connect ? deps.connect(*endpoint) : nullptr;
  // Setting up the connection reaches no peer yet: when even that fails,
  // the address itself is what the system refused.
  Served served{transport ? &*endpoint : nullptr, transport.get(), kChatEndpointInvalid, deps, sink};
  while (auto request = requests.recv()) served.serve(*request);
}

void run_chat_worker(Receiver<ChatRequest> requests, std::optional<std::string> endpoint, ChatSink sink,
                     std::string search_endpoint) {
  std::optional<HttpUrl> url = endpoint ? parse_http_url(*endpoint) : std::nullopt;
  ChatWorkerDeps deps;
  deps.connect = connect_chat_endpoint;
  deps.search = search_service(std::move(search_endpoint));
  serve_chat_requests(requests, url, deps, sink);
}

}  // namespace velka
