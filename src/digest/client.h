#pragma once
// Starting the digest client at start-up: the "velka-digest", "velka-asks"
// and "velka-urgent" threads, in that order, only when `digest_url` holds
// more than white space.

#include <functional>
#include <string>
#include <vector>

#include "digest/poller.h"
#include "digest/records.h"

namespace velka::digest {

// Where the threads' news goes (the interface thread's event channel).
struct DigestClientSinks {
  DigestSink digest;
  std::function<void(Feed)> asks;
  std::function<void(UrgentFeed)> urgent;
};

bool digest_url_configured(std::string_view digest_url);

// Creates the wake channel (into the process-wide slot) and starts the
// three threads with copies of the setting as it stands; nothing when the
// setting is blank. A thread that cannot start is left out.
void start_digest_client(const std::string& digest_url, DigestClientSinks sinks);

}  // namespace velka::digest
