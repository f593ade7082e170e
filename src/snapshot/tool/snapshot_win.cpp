// snapshot NAME [--size WxH] [--state S] [--scale K] [--time SECONDS] [--out FILE.png]
// snapshot --list
// Renders a painter of the program through Direct2D into a PNG file.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/utf.h"
#include "snapshot/painters.h"
#include "snapshot/render_win.h"
#include "snapshot/scenes.h"

namespace {

// Returns 2 for wmain to pass on as the exit code. A failed rendering exits with 1, so a script
// can tell the two apart.
int usage() {
  std::fprintf(stderr,
               "usage: snapshot NAME [--size WxH] [--state S] [--scale K] [--time SECONDS] [--out FILE.png]\n"
               "       snapshot --list\n");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(velka::wide_to_utf8(argv[i]));
  if (args.empty()) return usage();
  if (args[0] == "--list") {
    for (const auto& p : velka::snapshot_painters())
      std::printf("%-24.*s %gx%g  states: %.*s\n", static_cast<int>(p.name.size()), p.name.data(),
                  static_cast<double>(p.width), static_cast<double>(p.height), static_cast<int>(p.states.size()),
                  p.states.data());
    return 0;
  }
  velka::SnapshotRequest req;
  req.name = args[0];
  // Options come in pairs: the body steps onto the value and the loop steps past it. A name
  // without a value ends in usage, and a repeated option keeps its last value.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i + 1 >= args.size()) return usage();
    const std::string& v = args[++i];
    if (a == "--size") {
      float w = 0, h = 0;
      // Both numbers are required: "400x200" converts two, "400" only one.
      if (std::sscanf(v.c_str(), "%fx%f", &w, &h) != 2) return usage();
      req.width = w;
      req.height = h;
    } else if (a == "--state") {
      req.state = v;
    } else if (a == "--scale") {
      // Text that is no number becomes 0, which render_snapshot replaces with 1.
      req.scale = std::strtof(v.c_str(), nullptr);
    } else if (a == "--time") {
      // The time is kept outside the request, so it has to be set before render_snapshot is
      // called.
      velka::set_snapshot_time(std::strtod(v.c_str(), nullptr));
    } else if (a == "--out") {
      req.out_path = v;
    } else {
      return usage();
    }
  }
  auto done = velka::render_snapshot(req);
  if (!done) {
    std::fprintf(stderr, "snapshot: %s\n", done.error().c_str());
    return 1;
  }
  std::printf("%s\n", done->c_str());
  return 0;
}
