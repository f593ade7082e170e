#pragma once
// A fake web service (tests/fakes, Python) for Windows tests under Wine. The
// service runs as a Linux process on a loopback address and a free port; it
// stops when this object removes its port file, and by itself after its
// lifetime in any case, so a crashed test leaves nothing running for long.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/support.h"

namespace velka::test {

// Wine's bridges between its drive paths and Unix paths; none outside Wine.
std::optional<std::string> unix_path(const std::filesystem::path& path);
std::optional<std::wstring> dos_path(const char* unix_name);

class FakeService {
 public:
  // Starts `python3 tests/fakes SERVICE ARGS...` and waits (at most 15 s) for
  // its port. Nothing when Python or Wine's Unix bridge is not there or the
  // service did not come up.
  static std::unique_ptr<FakeService> start(std::string_view service, std::string_view host = "127.0.0.1",
                                            int lifetime_seconds = 60, const std::vector<std::string>& args = {});
  ~FakeService();

  uint16_t port() const { return port_; }
  // "http://HOST:PORT" followed by the path (which starts with "/").
  std::string url(std::string_view path) const;

 private:
  FakeService() = default;
  TempDir dir_;
  std::string host_;
  uint16_t port_ = 0;
};

}  // namespace velka::test
