/*
 * Gives the tests their processor clock, fixture paths, shell output, file access, scratch folders
 * and environment changes. Files are opened in binary mode, so a test sees and writes line ends
 * byte for byte. read_file and write_file throw when the file cannot be opened, while
 * write_unconvertible_name returns false, as a refused name is an expected outcome there.
 */
#include "support/support.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velka::test {

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

std::filesystem::path source_dir() { return std::filesystem::path(VELKA_SOURCE_DIR); }

std::filesystem::path data_path(const std::string& name) { return source_dir() / "tests" / "data" / name; }

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out << bytes;
}

bool write_unconvertible_name(const std::filesystem::path& folder, std::string_view suffix, const std::string& bytes) {
#ifdef _WIN32
  std::wstring name = L"\xD800";
  // By way of unsigned char, so that a byte such as 0xE9 becomes 0x00E9 and is not sign-extended.
  for (char c : suffix) name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
#else
  std::string name = "\xFF";
  name.append(suffix);
#endif
  std::filesystem::path path = folder / std::filesystem::path(name);
  {
    // The inner scope closes the stream, so the bytes are flushed before the file is looked up by
    // name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << bytes;
  }
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("velka-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::error_code ec;
    // True only when this call made the folder. A name that is already taken gives false, and the
    // next round tries the next counter value.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner rights come back first, since a folder left without them could not be emptied. Errors go
  // to ec because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // _putenv_s with an empty value removes the variable, which is what an
  // unset one is on Windows anyway.
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
#endif
}

std::optional<std::string> get_env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

// name_ is declared before old_, so it is already filled when get_env reads it. The old value must
// be saved before the body overwrites it.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), old_(get_env(name_)) {
  set_env(name_, value);
}

// A variable that was unset before has no old value, so it is removed again.
ScopedEnv::~ScopedEnv() { set_env(name_, old_); }

}  // namespace velka::test
