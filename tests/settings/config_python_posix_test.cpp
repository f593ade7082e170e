// Python's json module reading the settings file we write: with the same
// indent it must write it back byte for byte (its floats are the shortest
// round-trip digits of a double, as ours are), so a user's editor or script
// sees an ordinary JSON text.
#include <cmath>

#include "support/profile_test.h"
#include "settings/config.h"

namespace velka {
namespace {

using test::ProfileTest;

constexpr const char* kRewrite = R"(import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    value = json.load(f)
sys.stdout.write(json.dumps(value, ensure_ascii=False, indent=2, sort_keys=sys.argv[2] == "sorted"))
)";

std::string through_python(const std::filesystem::path& file, bool sorted) {
  test::TempDir dir;
  test::write_file(dir.path() / "rewrite.py", kRewrite);
  return test::command_output("/usr/bin/python3 '" + (dir.path() / "rewrite.py").string() + "' '" + file.string() +
                              "' " + (sorted ? "sorted" : "as-is"));
}

TEST_F(ProfileTest, PythonWritesOurSettingsFilesBackByteForByte) {
  // The file of a first start.
  (void)load_config();
  const std::string first = test::read_file(config_path());
  EXPECT_EQ(through_python(config_path(), false), first);

  // A whole record with floats that need every digit of a double.
  Config c;
  c.motion_scale = 0.1f;
  c.card_volume = 0.8f;
  c.dial_volume = 0.05f;
  c.sound_reference_db = -12.3f;
  c.hotkey_chat = "Ctrl+\"\xc3\x9c\"\t";
  c.today_dir = "D:\\Notes";
  c.dock = Dock::floating(0.3f, 0.7f);
  c.routine.days[3] = {"09:00-10:00"};
  c.ring_sets = {{"Calm", c.ring_centre}};
  write_config(config_text(c));
  EXPECT_EQ(through_python(config_path(), false), config_text(c));

  // After a one-key rewrite the keys are sorted at every level.
  config_set_key("card_volume", static_cast<double>(0.05f));
  const std::string rewritten = test::read_file(config_path());
  EXPECT_NE(rewritten.find("\"card_volume\": 0.05000000074505806,"), std::string::npos) << rewritten;
  EXPECT_EQ(through_python(config_path(), true), rewritten);

  // Below 1e-5 Python writes its exponent with two digits at least
  // ("1e-07"), we with as many as it has; the values are the same.
  c.dial_volume = 1e-7f;
  write_config(config_text(c));
  auto back = deserialize_config(through_python(config_path(), false));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, c);
}

}  // namespace
}  // namespace velka
