#pragma once
// Every thread of the program starts here, so each carries its "velka-..."
// name for debuggers, crash reports and the system's tools from its first
// instruction on.

#include <thread>
#include <utility>

#include "base/thread_name.h"

namespace velka {

// A joinable thread that names itself, then runs the body. Throws
// std::system_error when the system cannot start one, as std::thread does.
// The name must outlive the thread (a string literal does).
template <class Body>
std::thread start_named_thread(const wchar_t* name, Body&& body) {
  return std::thread([name, body = std::forward<Body>(body)]() mutable {
    name_this_thread(name);
    body();
  });
}

// The same thread, detached; false when it could not start (the caller's
// work is then dropped, as if it had failed).
template <class Body>
bool start_detached_thread(const wchar_t* name, Body&& body) {
  try {
    start_named_thread(name, std::forward<Body>(body)).detach();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace velka
