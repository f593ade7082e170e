/*
 * Copies the service address and one sink into each of three detached threads. Nothing is kept to
 * join or stop them, so whatever the sinks capture has to stay usable for as long as the threads
 * run.
 */
#include "digest/client.h"

#include "digest/saved_file.h"
#include "base/threads.h"
#include "digest/watchers.h"

namespace velka::digest {

bool digest_url_configured(std::string_view digest_url) {
  for (char c : digest_url)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return true;
  return false;
}

void start_digest_client(const std::string& digest_url, DigestClientSinks sinks) {
  if (!digest_url_configured(digest_url)) return;
  // Installed before the poller starts, which gets the object this call returned, not one it looks
  // up itself.
  auto wake = install_digest_wake(std::make_shared<DigestWake>());
  start_detached_thread(L"velka-digest", [wake, digest_url, sink = std::move(sinks.digest)] {
    run_digest_poller(wake, digest_url, sink, digest_json_path());
  });
  start_detached_thread(L"velka-asks",
                        [digest_url, post = std::move(sinks.asks)] { watch_agent_asks(digest_url, post); });
  start_detached_thread(L"velka-urgent",
                        [digest_url, post = std::move(sinks.urgent)] { watch_urgent_alerts(digest_url, post); });
}

}  // namespace velka::digest
