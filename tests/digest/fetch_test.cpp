// Class-file fetches: the whole fetch against a scripted service, the reply
// table, the hand-over rules, the name cleaning table and exclusive saving.

#include <gtest/gtest.h>

#include <thread>

#include "digest/digest_test_support.h"
#include "digest/fetch.h"
#include "support/support.h"

namespace velka::digest {
namespace {

using test::reply;

// Runs a whole class-file fetch against scripted replies and a test clock, then checks the parts
// it relies on separately. The fixture's platform hooks record hand-overs and shown paths, while
// saving goes through the real save_download into a temporary folder. Replies must be queued in
// the order the fetch asks for them: the opening request, the status polls, then the content. An
// empty slot in that queue is a request that did not complete.
FileKey key(std::string name = "Notes.pdf") {
  FileKey k;
  k.team = "Year 9";
  k.channel = "Bio";
  k.folders = {"Unit 3"};
  k.name = std::move(name);
  return k;
}

// Pastes its arguments into the JSON unescaped, so they must need no escaping. extra has to begin
// with its own comma, as in ",\"error\":\"Locked\"".
std::string status_json(const std::string& id, const std::string& status, const std::string& name = "",
                        const std::string& extra = "") {
  return "{\"id\":\"" + id + "\",\"status\":\"" + status + "\",\"name\":\"" + name + "\"" + extra + "}";
}

// GoogleTest builds a new fixture for each test, so the queue, the records and the folder start
// fresh; within one test they carry over from fetch to fetch.
class FetchTest : public ::testing::Test {
 protected:
  test::ScriptedWorld w;
  ::velka::test::TempDir dir;
  std::vector<std::string> handed_over;
  // What the hand-over hook returns: nullopt means it worked, and a text is the failure the fetch
  // reports.
  std::optional<std::string> hand_over_answer;
  std::vector<std::filesystem::path> shown;
  const std::string url = "https://b.example/api/materials/file";

  // The hooks capture this, so the returned platform must not outlive the fixture.
  FetchPlatform platform() {
    FetchPlatform p;
    p.hand_over = [this](std::string_view id) {
      handed_over.emplace_back(id);
      return hand_over_answer;
    };
    p.downloads = [this] { return dir.path(); };
    p.save = [](const std::filesystem::path& folder, std::string_view name, std::string_view bytes) {
      return save_download(folder, name, bytes);
    };
    p.show = [this](const std::filesystem::path& path) { shown.push_back(path); };
    return p;
  }
  // Each call makes a new world object, but its hooks all reach the same w, so replies left over
  // from one fetch would answer the next.
  MaterialFetchState fetch(const FileKey& k = key()) { return fetch_material_file(w.world(), platform(), url, k); }
  // Returns a placeholder text for other states, so a fetch that wrongly succeeds shows up as a
  // readable mismatch.
  static std::string failure(const MaterialFetchState& s) {
    auto* f = std::get_if<MaterialFetchState::Failed>(&s.state);
    return f ? f->text : "(not failed)";
  }
};

TEST_F(FetchTest, PollsHandsOverDownloadsAndSaves) {
  // The second slot is a poll that did not complete. The fetch carries on after it, whereas an
  // opening request without a reply ends the fetch, as the failure table shows.
  w.replies = {reply(200, status_json("0123456789abcdef", "running")), std::nullopt,
               reply(200, status_json("0123456789abcdef", "running")),
               reply(200, status_json("0123456789abcdef", "downloaded", "../Cells: part 1?.pdf")),
               reply(200, "file bytes")};
  auto outcome = fetch();
  auto* saved = std::get_if<MaterialFetchState::Saved>(&outcome.state);
  ASSERT_TRUE(saved) << failure(outcome);
  // The service's name is cleaned before use: the path part "../" goes, and the colon and question
  // mark become underscores.
  EXPECT_EQ(saved->path, dir.path() / "Cells_ part 1_.pdf");
  EXPECT_EQ(::velka::test::read_file(saved->path), "file bytes");
  EXPECT_EQ(handed_over, std::vector<std::string>{"0123456789abcdef"});
  EXPECT_EQ(shown, std::vector<std::filesystem::path>{saved->path});
  // One opening request, three polls and one content request. The three sleeps of 2 s checked
  // below match the polls.
  ASSERT_EQ(w.sent.size(), 5u);
  EXPECT_EQ(w.sent[0].body,
            "{\"team\":\"Year 9\",\"channel\":\"Bio\",\"folders\":[\"Unit 3\"],\"name\":\"Notes.pdf\"}");
  EXPECT_EQ(w.sent[1].url, url + "?id=0123456789abcdef");
  EXPECT_EQ(w.sent[4].url, url + "?id=0123456789abcdef&content=1");
  // The content request carries a receive limit of 180000 ms, three minutes.
  EXPECT_EQ(w.sent[4].receive_ms, 180000u);
  EXPECT_EQ(w.sleeps, (std::vector<double>{2, 2, 2}));
  EXPECT_TRUE(w.logs.empty());
}

TEST_F(FetchTest, FailuresAreLoggedWithTheKeyName) {
  // A 200 reply whose body was cut short must count as a file that did not arrive, so the half is
  // not saved.
  auto cut = reply(200, "half");
  cut.incomplete = true;
  struct Case {
    std::vector<std::optional<HttpResponse>> replies;
    std::optional<std::string> hand_over;
    std::string text;
  } cases[] = {
      {{std::nullopt}, {}, "Brimcott isn't reachable."},
      {{reply(200, "odd")}, {}, "Brimcott answered oddly."},
      {{reply(400, "{\"error\":\"  \"}")}, {}, "Brimcott didn't understand which file."},
      {{reply(403)}, {}, "Brimcott didn't accept the token."},
      {{reply(503)}, {}, "Brimcott can't fetch files right now."},
      {{reply(418, "{\"error\":\"No such file\"}")}, {}, "No such file"},
      {{reply(418)}, {}, "Brimcott answered HTTP 418."},
      {{reply(200, status_json("a", "running")), reply(404)}, {}, "Brimcott lost track of this fetch."},
      {{reply(200, status_json("a", "failed", "", ",\"error\":\"Locked\""))}, {}, "Locked"},
      {{reply(200, status_json("a", "failed"))}, {}, "Brimcott couldn't fetch it."},
      {{reply(200, status_json("a", "downloaded"))},
       "The Mac couldn't hand the file over.",
       "The Mac couldn't hand the file over."},
      {{reply(200, status_json("a", "done")), std::nullopt}, {}, "The file didn't arrive."},
      {{reply(200, status_json("a", "done")), cut}, {}, "The file didn't arrive."},
      {{reply(200, status_json("a", "done")), reply(500)}, {}, "Brimcott answered HTTP 500 for the file."},
  };
  // An error text from the service is preferred where there is one, so 418 gives "No such file",
  // but a blank one counts as none and the built-in text is used. The "downloaded" case queues no
  // content reply: its expected text shows that the hand-over comes first and that its failure
  // ends the fetch.
  for (const auto& c : cases) {
    // Replaces the whole queue, so that nothing from the previous case can answer this one.
    w.replies.assign(c.replies.begin(), c.replies.end());
    w.logs.clear();
    hand_over_answer = c.hand_over;
    auto outcome = fetch();
    EXPECT_EQ(failure(outcome), c.text);
    ASSERT_EQ(w.logs.size(), 1u);
    EXPECT_EQ(w.logs[0], "fetch: Notes.pdf failed: " + c.text);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // nothing cut was kept
  w.token = std::nullopt;
  EXPECT_EQ(failure(fetch()), "No Brimcott token is set up.");
}

TEST_F(FetchTest, GivesUpAfterFourMinutesOfRunning) {
  // More replies than the fetch can use, so that it ends by its time limit and not by an empty
  // queue.
  for (int i = 0; i < 200; ++i) w.replies.push_back(reply(200, status_json("a", "running")));
  EXPECT_EQ(failure(fetch()), "Teams took too long to fetch it.");
  // With 2 s a sleep, 120 sleeps make exactly 240 s, which is not yet over four minutes; the 121st
  // makes 242 s and ends it.
  EXPECT_EQ(w.sleeps.size(), 121u);
}

TEST_F(FetchTest, SavedUnderTheKeyNameWhenTheServiceGivesNone) {
  // A name of nothing but spaces counts as missing. The key's name then goes through the same
  // cleaning, and as CON is a reserved device name on Windows it gains an underscore.
  w.replies = {reply(200, status_json("a", "done", "   ")), reply(200, "x")};
  auto outcome = fetch(key("CON.txt"));
  auto* saved = std::get_if<MaterialFetchState::Saved>(&outcome.state);
  ASSERT_TRUE(saved) << failure(outcome);
  EXPECT_EQ(saved->path.filename(), "_CON.txt");
}

// The state functions take no table argument, so entries outlive this test. A name used nowhere
// else here keeps the first lookup empty.
TEST(FetchTable, EntriesAreReplacedWhole) {
  FileKey k = key("table-test");
  EXPECT_FALSE(material_fetch_state(k));
  set_material_fetch_state(k, MaterialFetchState{MaterialFetchState::Fetching{}});
  set_material_fetch_state(k, MaterialFetchState{MaterialFetchState::Failed{"x"}});
  EXPECT_EQ(material_fetch_state(k), MaterialFetchState{MaterialFetchState::Failed{"x"}});
  FileKey other = k;
  // The folder path is part of the key, so the same file name one level deeper is another entry.
  other.folders.push_back("deeper");
  EXPECT_FALSE(material_fetch_state(other));
}

// A fetch id is exactly 16 hexadecimal digits in either case. The id ends up in a remote command,
// so a separator such as ";" or a space must not get through.
TEST(HandOver, FetchIdHostAndProcessOutcomes) {
  for (const char* id : {"0123456789abcdef", "ABCDEF0123456789"}) EXPECT_TRUE(is_fetch_id(id)) << id;
  for (const char* id :
       {"0123456789abcde", "0123456789abcdef0", "0123456789abcdeg", "0123456789abcd;f", "01234567 9abcdef", ""})
    EXPECT_FALSE(is_fetch_id(id)) << id;
  EXPECT_EQ(hand_over_download_by_ssh("../../etc/passwd"), "Brimcott gave an odd fetch id.");

  for (const char* host : {"mac", "user@mac.local", "my_mac-2"}) EXPECT_TRUE(is_safe_ssh_host(host)) << host;
  // A host that starts with a dash would be read by ssh as an option, which is why the first
  // character matters as well as the rest.
  for (const char* host : {"-oProxyCommand=x", "", "mac x", "mac;rm", "a\"b", "m\na"})
    EXPECT_FALSE(is_safe_ssh_host(host)) << host;
  // BatchMode stops ssh from asking for a password, which nobody could answer here. The script and
  // id travel as one argument, which the remote shell splits.
  EXPECT_EQ(ssh_hand_over_arguments("mac", "0123456789abcdef"),
            (std::vector<std::string>{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "mac",
                                      "dev/quorvane/scripts/take-download.sh 0123456789abcdef"}));

  using End = ProcessRun::End;
  // Exit code 0 is success whatever was printed. On another code the trimmed output becomes the
  // text, or a general sentence if it is blank. The last member supplies the reason when the
  // process could not be started or waited for.
  EXPECT_EQ(hand_over_text({End::Exited, 0, "warning: chatty\n", ""}), std::nullopt);
  EXPECT_EQ(hand_over_text({End::Exited, 1, "  no such file\n", ""}), "no such file");
  EXPECT_EQ(hand_over_text({End::Exited, 255, " \n", ""}), "The Mac couldn't hand the file over.");
  EXPECT_EQ(hand_over_text({End::TimedOut, 0, "", ""}), "The Mac took too long to hand the file over.");
  EXPECT_EQ(hand_over_text({End::NotStarted, 0, "", "not found"}), "Couldn't run ssh: not found");
  EXPECT_EQ(hand_over_text({End::WaitFailed, 0, "", "denied"}), "ssh failed: denied");
}

// The last path part is kept, unsuitable characters become one underscore each, and outer spaces
// and trailing dots go; if nothing is left the name is "file". A device name is recognised by the
// part before the first dot, in any case, so "NUL.tar.gz" is prefixed but "COM10" and
// "CONSOLE.txt" are not. The superscript digit in "COM\xC2\xB9" counts like a plain one.
TEST(DownloadName, CleaningTable) {
  struct Case {
    const char *name, *clean;
  } cases[] = {
      {"Notes.pdf", "Notes.pdf"},
      {"a/b/c.txt", "c.txt"},
      {"a\\b\\c.txt", "c.txt"},
      {"folder/", "folder"},
      {"../../evil.txt", "evil.txt"},
      {"..", "file"},
      {". . .", "file"},
      {"", "file"},
      {"C:evil.txt", "C_evil.txt"},
      {"C:", "C_"},
      {"notes.txt:hidden", "notes.txt_hidden"},
      {"what?<>|*\".txt", "what______.txt"},
      {"tab\there\x7F.txt", "tab_here_.txt"},
      {"  name. .  ", "name"},
      {"report.pdf.", "report.pdf"},
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"NUL.tar.gz", "_NUL.tar.gz"},
      {"COM1.log", "_COM1.log"},
      {"lpt9", "_lpt9"},
      {"COM\xC2\xB9", "_COM\xC2\xB9"},
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"COM10", "COM10"},
      {"\xC3\xA9t\xC3\xA9.docx", "\xC3\xA9t\xC3\xA9.docx"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitise_download_name(c.name), c.clean) << c.name;
}

// The number goes before the last dot, and 0 adds none. A dot at the very start does not begin an
// extension, so ".profile" takes its number at the end.
TEST(DownloadName, NumberedForms) {
  EXPECT_EQ(numbered_download_name("a.pdf", 0), "a.pdf");
  EXPECT_EQ(numbered_download_name("a.pdf", 2), "a (2).pdf");
  EXPECT_EQ(numbered_download_name("a.tar.gz", 1), "a.tar (1).gz");
  EXPECT_EQ(numbered_download_name("README", 1), "README (1)");
  EXPECT_EQ(numbered_download_name(".profile", 1), ".profile (1)");
}

TEST(SaveDownload, ExclusiveNamesNeverClash) {
  ::velka::test::TempDir dir;
  ::velka::test::write_file(dir.path() / "a.pdf", "old");
  ::velka::test::write_file(dir.path() / "a (1).pdf", "old");
  // "a.pdf" and "a (1).pdf" are taken, so the next free number is 2, and the old files must stay
  // untouched.
  auto first = save_download(dir.path(), "a.pdf", "new");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->filename(), "a (2).pdf");
  EXPECT_EQ(::velka::test::read_file(dir.path() / "a.pdf"), "old");

  // Many fetches of one name at once: every one gets a file of its own.
  std::vector<std::filesystem::path> paths(8);
  // paths already has its full size and each thread writes just its own element, so the vector
  // needs no lock; the joins come before the first read.
  std::vector<std::thread> threads;
  for (size_t i = 0; i < paths.size(); ++i)
    threads.emplace_back([&, i] { paths[i] = save_download(dir.path(), "b.txt", std::to_string(i)).value(); });
  for (auto& t : threads) t.join();
  // Each file must still hold its own thread's number; a file shared by two saves would hold the
  // wrong one for at least one of them.
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(::velka::test::read_file(paths[i]), std::to_string(i));
    EXPECT_EQ(paths[i].parent_path(), dir.path());
  }
  // std::unique compares neighbours, so the paths must be sorted first for equal ones to meet.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());

  auto missing = save_download(dir.path() / "a (1).pdf" / "sub", "x", "y");  // a file stands where a folder should
  ASSERT_FALSE(missing);
  // A prefix check: what follows is the system's own reason, which differs between platforms.
  EXPECT_EQ(missing.error().rfind("Couldn't save it: ", 0), 0u);
}

}  // namespace
}  // namespace velka::digest
