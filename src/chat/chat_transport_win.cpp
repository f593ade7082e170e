#include <windows.h>
#include <winhttp.h>

#include <algorithm>

#include "base/utf.h"
#include "chat/chat_cancel.h"
#include "chat/chat_worker.h"
#include "net/http.h"

namespace velka {

namespace {

void close_request(void* request) { WinHttpCloseHandle(static_cast<HINTERNET>(request)); }

// The worker's one session and connection. Requests are opened on the
// connection one at a time; a request handle may be closed from the
// interface thread (Stop), which makes the call blocked on it fail.
class WinHttpChatTransport : public ChatTransport {
 public:
  WinHttpChatTransport(HINTERNET session, HINTERNET connection, bool secure)
      : session_(session), connection_(connection), secure_(secure) {}
  ~WinHttpChatTransport() override {
    WinHttpCloseHandle(connection_);
    WinHttpCloseHandle(session_);
  }

  void* open(std::string_view method, std::string_view path) override {
    std::wstring verb = utf8_to_wide(method), object = utf8_to_wide(path);
    HINTERNET request = WinHttpOpenRequest(connection_, verb.c_str(), object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, secure_ ? WINHTTP_FLAG_SECURE : 0);
    if (!request) return nullptr;
    // A redirect would carry the key to wherever it points: it is shown as
    // the status it is instead.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    return request;
  }

  uint32_t send(void* request, std::string_view header_lines, std::string_view body) override {
    auto h = static_cast<HINTERNET>(request);
    std::wstring headers = utf8_to_wide(header_lines);
    DWORD length = static_cast<DWORD>(body.size());
    void* data = body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data());
    if (!WinHttpSendRequest(h, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(headers.size()), data, length, length, 0))
      return 0;
    if (!WinHttpReceiveResponse(h, nullptr)) return 0;
    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &size, WINHTTP_NO_HEADER_INDEX))
      return 0;
    return status;
  }

  // Waits for what has arrived and takes at most that, so each piece of a
  // streamed answer is handed on as soon as it comes instead of when the
  // buffer is full.
  std::optional<size_t> read(void* request, char* buffer, size_t size) override {
    auto h = static_cast<HINTERNET>(request);
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(h, &available)) return std::nullopt;
    if (available == 0) return 0;
    DWORD got = 0;
    if (!WinHttpReadData(h, buffer, std::min<DWORD>(available, static_cast<DWORD>(size)), &got)) return std::nullopt;
    return got;
  }

  void close(void* request) override { close_request(request); }

 private:
  HINTERNET session_;
  HINTERNET connection_;
  bool secure_;
};

}  // namespace

std::unique_ptr<ChatTransport> connect_chat_endpoint(const HttpUrl& endpoint) {
  set_chat_request_closer(close_request);
  std::wstring agent = utf8_to_wide(kHttpUserAgent);
  // No time-outs on the session: a streamed answer may pause while the
  // model thinks, and WinHTTP's own limits already end a dead connection.
  HINTERNET session = WinHttpOpen(agent.c_str(), proxy_access_for_host(endpoint.host), WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return nullptr;
  HINTERNET connection = WinHttpConnect(session, utf8_to_wide(endpoint.host).c_str(), endpoint.port, 0);
  if (!connection) {
    WinHttpCloseHandle(session);
    return nullptr;
  }
  return std::make_unique<WinHttpChatTransport>(session, connection, endpoint.secure);
}

}  // namespace velka
