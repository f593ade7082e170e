#include "net/http.h"

namespace velka {

// The native build has no HTTP stack: portable code reaches the network
// through a seam that its tests fill, and the real requests are tested in the
// Windows build under Wine.
std::optional<HttpResponse> http_request_with_check(std::string_view, std::string_view, const std::vector<HttpHeader>&,
                                                    const std::optional<std::string>&, uint32_t,
                                                    const RedirectCheck&) {
  return std::nullopt;
}

}  // namespace velka
