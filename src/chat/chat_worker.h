#pragma once
// The quick-chat worker, "velka-chat": one thread, one connection to the
// chat endpoint, requests served strictly one after the other.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/channel.h"
#include "base/time.h"
#include "chat/chat_keys.h"
#include "chat/chat_reply.h"
#include "chat/chat_types.h"
#include "chat/web_search.h"
#include "net/url.h"

namespace velka {

// Where the worker's reports go; the app routes them to the interface thread.
struct ChatSink {
  std::function<void(ChatEvent)> chat;
  std::function<void(ModelListEvent)> models;
};

inline constexpr size_t kModelListBodyCap = 1'048'576;
inline constexpr size_t kModelListCap = 500;

// What the worker needs of the world, so that tests can stand in for it.
struct ChatWorkerDeps {
  // The connection to the endpoint's host and port; null when it cannot be
  // opened.
  std::function<std::unique_ptr<ChatTransport>(const HttpUrl&)> connect;
  std::function<std::optional<std::string>()> chat_key = find_opencode_go_key;
  std::function<std::optional<std::string>()> search_key = find_search_key;
  SearchSend search;
  std::function<CivilTime()> today = [] { return local_time(now_unix_seconds()); };
};

// Serves requests until every sender is gone. Without an endpoint, or when
// its connection cannot be set up, every request gets the sentence that
// the address is no valid one.
void serve_chat_requests(Receiver<ChatRequest>& requests, const std::optional<HttpUrl>& endpoint,
                         const ChatWorkerDeps& deps, const ChatSink& sink);

// The chat endpoint setting when it is a whole http or https URL (one
// parse_http_url takes), else nothing: "http://" alone or a port past 65535
// is no address to send to.
std::optional<std::string> usable_chat_endpoint(std::string_view setting);

// The body of "velka-chat" on the real network. The endpoint text is the
// `chat_endpoint` setting; the search endpoint is where web searches go.
void run_chat_worker(Receiver<ChatRequest> requests, std::optional<std::string> endpoint, ChatSink sink,
                     std::string search_endpoint = std::string(kDefaultSearchEndpoint));

// The real connection (WinHTTP on Windows; nothing natively).
std::unique_ptr<ChatTransport> connect_chat_endpoint(const HttpUrl& endpoint);

// The model ids of a model-list reply, or nothing when it holds none.
std::optional<std::vector<std::string>> parse_model_list(std::string_view body);

inline constexpr std::string_view kChatEndpointInvalid = "The chat endpoint in config.json isn't a valid URL.";
inline constexpr std::string_view kChatEndpointNotSecure =
    "The chat endpoint in config.json must use https to send your key.";
inline constexpr std::string_view kNoChatKey =
    "No OpenCode Go key. Sign in with `opencode auth login` or set VELKA_OPENCODE_GO_KEY.";
inline constexpr std::string_view kNoModelList = "OpenCode Go sent no model list.";

}  // namespace velka
