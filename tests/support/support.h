#pragma once
// Helpers shared by the test suites of both builds.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velka::test {

// Joins pieces without "literal" + std::string temporaries (clearer in
// tables of expected texts, and kinder to mingw's GCC 12 warnings).
inline std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// The bytes of a UTF-16LE text, as the Windows credential store keeps them.
inline std::string utf16le(std::u16string_view text) {
  std::string out;
  for (char16_t u : text) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

// The repository's root folder (tests read their fixtures from under it).
// Processor time of this process, in seconds: bounds on how long a parse may
// take must not fail because a loaded machine gave the test less of the clock.
double cpu_seconds();

std::filesystem::path source_dir();

// tests/data/<name> under the repository.
std::filesystem::path data_path(const std::string& name);

std::string read_file(const std::filesystem::path& path);

// What a shell command prints on its standard output (empty when it cannot
// be started). For the reference computations of the native suite.
std::string command_output(const std::string& command);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A file name that has no exact UTF-8 form, followed by `suffix`: a lone
// surrogate on Windows, a byte that is not UTF-8 elsewhere. Writes `bytes` to
// that name in `folder` and returns whether the file system took the name.
bool write_unconvertible_name(const std::filesystem::path& folder, std::string_view suffix, const std::string& bytes);

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) an environment variable for the life of
// the object and restores the old value afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

void set_env(const std::string& name, const std::optional<std::string>& value);
std::optional<std::string> get_env(const std::string& name);

}  // namespace velka::test
