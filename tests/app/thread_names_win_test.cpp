// The worker threads of now playing, the beat bars and the interface sounds
// carry their names, read back through the system as a debugger would. A
// thread may end at once (Wine has no system media sessions, so the media
// thread finds nothing to follow), so names are read both from the threads
// still running and from every thread as it ends.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/utf.h"
#include "media/media_thread.h"
#include "sound/beat_capture.h"
#include "sound/player.h"

// Not declared by every mingw-w64 release; kernel32 has it since Windows 10 1607.
extern "C" __declspec(dllimport) HRESULT WINAPI GetThreadDescription(HANDLE, PWSTR*);

namespace {

std::mutex names_mutex;
std::set<std::string>& ended_names() {
  static auto* names = new std::set<std::string>;
  return *names;
}

std::string description_of(HANDLE thread) {
  PWSTR text = nullptr;
  if (FAILED(GetThreadDescription(thread, &text)) || !text) return "";
  std::string name = velka::wide_to_utf8(text);
  LocalFree(text);
  return name;
}

// Runs in each thread of the program as it ends.
void NTAPI note_ending_thread(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_THREAD_DETACH) return;
  std::string name = description_of(GetCurrentThread());
  if (name.empty()) return;
  std::lock_guard lock(names_mutex);
  ended_names().insert(std::move(name));
}

extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK velka_note_ending_thread =
    note_ending_thread;

std::set<std::string> thread_names() {
  std::set<std::string> names;
  {
    std::lock_guard lock(names_mutex);
    names = ended_names();
  }
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return names;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
    if (!thread) continue;
    if (std::string name = description_of(thread); !name.empty()) names.insert(std::move(name));
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return names;
}

TEST(ThreadNames, MediaAudioAndSoundThreadsAreNamed) {
  velka::start_media_thread(false, false, {[](velka::MediaInfo) {}, [](std::optional<velka::CoverImage>) {},
                                           [](velka::LyricsResult) {}});
  velka::start_audio_thread([](velka::BandLevels) {});
  velka::keep_sound_output_open();
  const std::set<std::string> wanted = {"velka-media", "velka-audio", "velka-sound"};
  std::set<std::string> seen;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
    seen = thread_names();
    if (std::includes(seen.begin(), seen.end(), wanted.begin(), wanted.end())) break;
  }
  for (const std::string& name : wanted) EXPECT_TRUE(seen.contains(name)) << name;
}

}  // namespace
