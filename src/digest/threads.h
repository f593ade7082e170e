#pragma once
// The digest client's worker threads: detached, named for debuggers and
// crash reports.

#include <functional>

namespace velka::digest {

// Starts a detached thread running the body; false when it could not start
// (the caller's work is then dropped, as if it had failed).
bool start_digest_worker(const wchar_t* name, std::function<void()> body);

}  // namespace velka::digest
