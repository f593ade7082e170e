// What hiding a request's secrets costs in the texts that are logged or
// shown: the hider of a request (its finder built for a key asked for
// before, and for a new one), an ordinary error's log line, a 90-byte log
// line, an error full of escapes, a proxy's hex dump of a request, an 8 MiB
// body hidden whole, and an 8 MiB body of which the log line keeps 120
// characters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "net/http.h"
#include "net/secret_hider.h"

namespace {

using namespace velka;

const std::vector<HttpHeader>& sent() {
  static const std::vector<HttpHeader> headers = {
      {"Content-Type", "application/json"},
      {"Authorization", "Bearer sk-go-4f1c2a9be07d4c55b1e3a8f6d2c7091e5ab3f8c1d6e2"},
      {"x-opencode-session", "velka-mood-18c4b2f3a9d1e000"},
  };
  return headers;
}

HttpResponse response(std::string body) {
  HttpResponse r;
  r.status = 503;
  r.server = "gateway";
  r.body = std::move(body);
  return r;
}

// The text, ended with spaces to `size` bytes.
std::string sized(std::string text, size_t size) {
  text.resize(size, ' ');
  return text;
}

// Nothing in it to decode.
const std::string kOrdinaryError = sized(
    R"({"error":{"message":"The model is overloaded right now. Please try again later.","type":"server_error"}})", 120);
const std::string kLogLine =
    sized("digest: HTTP 503 from gateway: upstream connect error or disconnect/reset before headers.", 90);
// A gateway's wrapped error, escapes of every kind in it.
const std::string kEscapedError = sized(
    R"({"error":{"message":"upstream: {\"detail\": \"path \\/v1\\/x 100%25 sure, caf\u00e9 &amp; \\x41\"}"}})",
    120);

void BM_BuildHider(benchmark::State& st) {
  for (auto _ : st) {
    SecretHider hider(request_secrets(sent()));
    benchmark::DoNotOptimize(hider);
  }
}
BENCHMARK(BM_BuildHider)->Unit(benchmark::kMicrosecond);

// The first failure after a credential was read anew.
void BM_BuildHiderForANewKey(benchmark::State& st) {
  std::vector<HttpHeader> headers = sent();
  const std::string bearer = headers[1].second;
  uint64_t n = 0;
  for (auto _ : st) {
    headers[1].second = bearer + std::to_string(n++);
    SecretHider hider(request_secrets(headers));
    benchmark::DoNotOptimize(hider);
  }
}
BENCHMARK(BM_BuildHiderForANewKey)->Unit(benchmark::kMicrosecond);

void BM_ErrorTextOrdinary120Bytes(benchmark::State& st) {
  const HttpResponse r = response(kOrdinaryError);
  for (auto _ : st) benchmark::DoNotOptimize(http_error_text(r, sent()));
}
BENCHMARK(BM_ErrorTextOrdinary120Bytes)->Unit(benchmark::kMicrosecond);

void BM_HideLogLine90Bytes(benchmark::State& st) {
  const SecretHider hider(request_secrets(sent()));
  for (auto _ : st) benchmark::DoNotOptimize(hider.hidden(kLogLine));
}
BENCHMARK(BM_HideLogLine90Bytes)->Unit(benchmark::kMicrosecond);

void BM_HideEscapedError120Bytes(benchmark::State& st) {
  const SecretHider hider(request_secrets(sent()));
  for (auto _ : st) benchmark::DoNotOptimize(hider.hidden(kEscapedError));
}
BENCHMARK(BM_HideEscapedError120Bytes)->Unit(benchmark::kMicrosecond);

// "hexdump -C" of a 400-byte request that carries the key, as a debugging
// proxy answers with it: 25 lines, as the panels hide it whole.
void BM_HideHexDump25Lines(benchmark::State& st) {
  std::string request = "POST /v1/chat/completions HTTP/1.1\r\nAuthorization: " + sent()[1].second + "\r\n";
  while (request.size() < 400) request += "X-Padding: abcdefghijklmnopqrstuvwxyz\r\n";
  std::string dump;
  for (size_t at = 0; at < request.size(); at += 16) {
    char line[96];
    int n = std::snprintf(line, sizeof line, "%08zx ", at);
    std::string text;
    for (size_t i = at; i < at + 16; ++i) {
      if (i < request.size()) {
        const unsigned char c = static_cast<unsigned char>(request[i]);
        n += std::snprintf(line + n, sizeof line - n, "%s%02x", i == at + 8 ? "  " : " ", c);
        text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
      } else {
        n += std::snprintf(line + n, sizeof line - n, "%s   ", i == at + 8 ? " " : "");
      }
    }
    dump += std::string(line, n) + "  |" + text + "|\n";
  }
  const SecretHider hider(request_secrets(sent()));
  for (auto _ : st) benchmark::DoNotOptimize(hider.hidden(dump));
}
BENCHMARK(BM_HideHexDump25Lines)->Unit(benchmark::kMicrosecond);

// A service's log at the read cap, as Mood and the centre assistant hide a
// failed reply's body whole: times and request ids spaced out in groups on
// every line, the shortest runs of groups a text holds.
const std::string& service_log_8mib() {
  static const std::string log = [] {
    std::string text;
    while (text.size() < (8u << 20))
      text += "2026 12 25 10 30 upstream reset the stream, request 9f3e 77a1 retried; see the status page\n";
    return text;
  }();
  return log;
}

void BM_HideWhole8MiBServiceLog(benchmark::State& st) {
  const SecretHider hider(request_secrets(sent()));
  for (auto _ : st) benchmark::DoNotOptimize(hider.hidden(service_log_8mib()));
}
BENCHMARK(BM_HideWhole8MiBServiceLog)->Unit(benchmark::kMillisecond);

// 8 MiB on one line, one pair of groups at its start.
void BM_HideWhole8MiBOneLine(benchmark::State& st) {
  std::string text = "id dead beef: ";
  while (text.size() < (8u << 20)) text += "the model is overloaded right now, please retry later ";
  const SecretHider hider(request_secrets(sent()));
  for (auto _ : st) benchmark::DoNotOptimize(hider.hidden(text));
}
BENCHMARK(BM_HideWhole8MiBOneLine)->Unit(benchmark::kMillisecond);

// A body at the read cap, a proxy's page that quotes escapes throughout.
void BM_ErrorText8MiBBody(benchmark::State& st) {
  std::string body;
  while (body.size() < (8u << 20)) body += R"(<p>retry &amp; see \/status?q=a%20b for more </p>)";
  const HttpResponse r = response(std::move(body));
  for (auto _ : st) benchmark::DoNotOptimize(http_error_text(r, sent()));
}
BENCHMARK(BM_ErrorText8MiBBody)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
