#pragma once

namespace velka {

// The program's entry point on the first thread: settles the command-line
// actions, takes the single-instance mutex, starts everything, runs the
// message loop and drops the App when it ends.
void app_main();

}  // namespace velka
