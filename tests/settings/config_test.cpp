/*
 * Pins down how the text of config.json becomes a Config and how a Config becomes text again. The
 * ConfigRecord tests work on strings alone through deserialize_config, deserialize_dock and
 * config_text; the ProfileTest ones put a file in place first, call load_config or config_set_key,
 * then compare the returned settings, the bytes on disk and the log. Two writers with different
 * layouts are involved: a whole record keeps the record's key order, while a rewrite of single
 * keys sorts the file's keys at each level. kDefaultFile, kRepairedEmpty and kUnusualFile are the
 * exact texts that several tests compare with or cut up.
 */
#include "settings/config.h"

#include <cmath>
#include <limits>

#include "support/profile_test.h"
#include "support/read_write_read.h"

namespace velka {
namespace {

using test::ProfileTest;

const char* const kDefaultFile = R"({
  "bridge_port": 47615,
  "hotkey_chat": "Alt+C",
  "hotkey_clipboard": "Alt+V",
  "hotkey_next": "Win+Alt+Right",
  "hotkey_prev": "Win+Alt+Left",
  "chat_win_space": true,
  "chat_model": "deepseek-v4.1-flash",
  "chat_endpoint": "https://opencode.ai/inference/go/v1/chat/completions",
  "mood_model": "claude-haiku-5-5",
  "focus_minutes": 25,
  "today_dir": null,
  "clipboard_limit": 200,
  "art_lookup": true,
  "lyrics": true,
  "beat": true,
  "motion_scale": 1.0,
  "card_sounds": true,
  "card_volume": 1.0,
  "dial_volume": 1.0,
  "sound_reference_db": null,
  "mood_memory": 80,
  "mood_preference": "",
  "routine": {
    "mon": [],
    "tue": [],
    "wed": [],
    "thu": [],
    "fri": [],
    "sat": [],
    "sun": []
  },
  "mood_routine": true,
  "hover_ms": 450,
  "planner_url": "http://127.0.0.1:8765",
  "digest_url": "",
  "dock": {
    "top": 0.5
  },
  "dock_monitor": "",
  "ring_centre": {
    "rules": [
      {
        "source": "limit",
        "on": true,
        "option": 0
      },
      {
        "source": "answer",
        "on": true,
        "option": 0
      },
      {
        "source": "teams",
        "on": true,
        "option": 0
      },
      {
        "source": "focus",
        "on": true,
        "option": 0
      },
      {
        "source": "claude",
        "on": true,
        "option": 0
      },
      {
        "source": "done",
        "on": true,
        "option": 0
      },
      {
        "source": "next",
        "on": true,
        "option": 0
      },
      {
        "source": "music",
        "on": true,
        "option": 0
      }
    ],
    "otherwise": 0
  },
  "ring_sets": []
})";

// An object without keys gains just these two; the other settings stay absent and take their
// defaults at each load. The days run fri, mon, sat and not mon, tue, wed because the repair
// writes its keys sorted, unlike the first-start file.
const char* const kRepairedEmpty = R"({
  "mood_preference": "",
  "routine": {
    "fri": [],
    "mon": [],
    "sat": [],
    "sun": [],
    "thu": [],
    "tue": [],
    "wed": []
  }
})";

// The first load finds no file and writes one; the second has to read that very text back to the
// same values. The empty log at the end shows that a missing file counts as an ordinary start and
// not as a failure.
TEST_F(ProfileTest, MissingFileIsCreatedByteForByte) {
  EXPECT_EQ(load_config(), config_default());
  EXPECT_EQ(test::read_file(config_path()), kDefaultFile);
  // Loading it again reads the same values and leaves it alone.
  EXPECT_EQ(load_config(), config_default());
  EXPECT_EQ(test::read_file(config_path()), kDefaultFile);
  EXPECT_EQ(log_text(), "");
}

TEST_F(ProfileTest, EmptyObjectAndBlankFileAreRepaired) {
  // A file of no bytes or of white space alone is handled like "{}", so it is repaired. That sets
  // it apart from text that breaks off or does not parse, which is left as it is.
  for (const char* text : {"{}", "", " \n\t"}) {
    write_config(text);
    EXPECT_EQ(load_config(), config_default()) << text;
    EXPECT_EQ(test::read_file(config_path()), kRepairedEmpty) << "from: [" << text << "]";
  }
}

TEST_F(ProfileTest, EveryFailureGivesAllDefaultsAndLeavesTheFile) {
  // Each text names both repaired keys, so the repair has nothing to add and
  // the file must stay byte for byte.
  const std::string tail = R"(, "routine": {}, "mood_preference": "x", "hover_ms": 100})";
  // The tail closes the object that each of the first texts leaves open. Its hover_ms of 100
  // differs from the default of 450, so a loader that kept the good values beside one bad value
  // would fail the comparison with config_default(). The later texts are written out whole: those
  // that put their own days in "routine" cannot take the tail, which would name that key a second
  // time.
  const std::string cases[] = {
      R"({"focus_minutes": 25.0)" + tail,
      R"({"bridge_port": 70000)" + tail,
      R"({"hover_ms": -1)" + tail,
      R"({"hotkey_chat": null)" + tail,
      R"({"chat_win_space": "true")" + tail,
      R"({"clipboard_limit": 18446744073709551616)" + tail,
      R"({"focus_minutes": 30, "focus_minutes": 30)" + tail,
      R"({"dock": "top")" + tail,
      R"({"dock": {"top": 0.5, "left": 0.5})" + tail,
      R"({"dock": {"corner": "Top-Left"})" + tail,
      R"({"ring_centre": {"rules": [{"source": "Limit", "on": true, "option": 0}]})" + tail,
      R"({"ring_centre": {"rules": [{"source": "limit", "on": 1, "option": 0}]})" + tail,
      R"({"ring_sets": [{"rules": {}}])" + tail,
      R"({"routine": {"mon": [1]}, "mood_preference": "x"})",
      R"({"routine": {"mon": [], "mon": []}, "mood_preference": "x"})",
      "\xEF\xBB\xBF{\"routine\": {}, \"mood_preference\": \"\", \"hover_ms\": 100}",
      R"({"routine": {}, "mood_preference": "", "hover_ms": 100} x)",
      R"({"routine": {}, "mood_preference": "", "hover_ms": 100,})",
      R"(["routine", "mood_preference"])",
      R"("routine mood_preference")",
  };
  for (const std::string& text : cases) {
    write_config(text);
    EXPECT_EQ(load_config(), config_default()) << text;
    EXPECT_EQ(test::read_file(config_path()), text) << text;
  }
}

// The log lines of the file since the test began, without their times.
std::vector<std::string> log_lines(const std::string& log) {
  std::vector<std::string> lines;
  // Walks the log line by line, with at on the first character of a line and end on its newline. A
  // last line without a newline ends at the size of the text, and the step to end + 1 then ends
  // the loop.
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    // The time stamp takes 10 characters for the date, 8 for the time and a space after each, 20
    // together. For a first line of 29 characters this is substr(20, 9). A line shorter than the
    // stamp would make the length wrap round, so the log must hold stamped lines only.
    lines.push_back(log.substr(at + 20, end - at - 20));  // "YYYY-MM-DD HH:MM:SS "
    at = end + 1;
  }
  return lines;
}

// Replaces the first occurrence of from. It has to be in the text: find would otherwise give npos
// and replace would throw std::out_of_range, which is how a test notices that the default file's
// wording has moved on. The text comes in by value, so the shared constant stays untouched.
std::string with_line_replaced(std::string text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// A settings file that does not read says so once at start, with where it
// went wrong; a change made meanwhile is refused with the same reason and
// the file keeps every byte the user wrote.
TEST_F(ProfileTest, AFileThatDoesNotReadIsLoggedAndNeverWritten) {
  // The two endings tell the log's two kinds of line apart: the first belongs to the failed load,
  // the second to a change that could not be saved. Both follow the closing bracket after the
  // reason.
  const std::string kept = "; every setting is at its default until the file is mended";
  const std::string refused = "; the change holds only until Halvoran quits";
  // Here where is the beginning of the expected problem, not the whole of it, and is compared with
  // starts_with. In the first text the second comma sits at column 23: the 25 fills columns 20 and
  // 21, its own comma 22. A comma promises another key, so that is what the reader misses there.
  struct Case {
    std::string text, where;
  } cases[] = {
      {with_line_replaced(kDefaultFile, "\"focus_minutes\": 25,", "\"focus_minutes\": 25,,"),
       "line 11, column 23: expected a key"},
      {with_line_replaced(kDefaultFile, "\"focus_minutes\": 25,", "\"focus_minutes\": \"25\","),
       "\"focus_minutes\" at line 11, column 20 must be a whole number from 0 to 4294967295"},
      {R"({"chat_win_space": "true", "routine": {}, "mood_preference": ""})",
       "\"chat_win_space\" at line 1, column 20 must be true or false"},
      {"{\n  \"routine\": {\"mon\": [1]}\n}", "the value of \"routine\" at line 2, column 23 does not read: invalid type: a number, expected a string"},
      {"\xEF\xBB\xBF{}", "it begins with a byte-order mark; save it as UTF-8 without one"},
      {"{\"mood_preference\": \"\xFF\"}", "it is not UTF-8 text"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    // The log is removed for each text, since the checks below take its first line and count its
    // lines from nothing.
    std::filesystem::remove(log_path());
    write_config(k.text);
    std::string problem;
    EXPECT_EQ(load_config(&problem), config_default());
    EXPECT_TRUE(problem.starts_with(k.where)) << problem;  // what the Settings tab says, with the log's words
    EXPECT_EQ(log_lines(log_text()).at(0).substr(std::string("config: ").size()), config_unreadable_sentence(problem));
    // The hotkey retry reads the file again, and says nothing more.
    EXPECT_EQ(read_config().config, config_default());
    // These two keys go in one call and must give one line naming both; the single key after it
    // gives another. With the line from the load that makes the three counted below, so the
    // read_config() in between must have logged nothing.
    config_set_keys({{"dock", dock_to_json_value(Dock::at_corner(1))}, {"dock_monitor", ""}});
    config_set_key("hover_ms", 900);
    EXPECT_EQ(test::read_file(config_path()), k.text);
    const std::vector<std::string> lines = log_lines(log_text());
    ASSERT_EQ(lines.size(), 3u) << log_text();
    // The bracket is left open on purpose: where may be just the start of the problem, so the
    // closing bracket is checked at the other end of the line together with the ending.
    const std::string reason = "config.json could not be read (" + k.where;
    EXPECT_TRUE(lines[0].starts_with("config: " + reason) && lines[0].ends_with(")" + kept)) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("config: couldn't save dock, dock_monitor: " + reason) &&
                lines[1].ends_with(")" + refused))
        << lines[1];
    EXPECT_TRUE(lines[2].starts_with("config: couldn't save hover_ms: " + reason)) << lines[2];
  }
  // A change that replaces the one bad value mends the file, keeping the
  // rest of what the user wrote.
  write_config(R"({"dock": {"top": null}, "hover_ms": 900, "routine": {}, "mood_preference": ""})");
  std::filesystem::remove(log_path());
  // The file says 900, yet the default of 450 comes back, because the null under "top" makes the
  // whole record unreadable and good values are not picked out of it.
  EXPECT_EQ(load_config().hover_ms, 450u);
  config_set_keys({{"dock", dock_to_json_value(Dock::at_corner(1))}, {"dock_monitor", ""}});
  // The text parses as JSON and only the dock was wrong, so putting a new dock in its place gives
  // a record that reads, and the user's 900 takes effect. The single log line counted next is the
  // one from the failed load; the save itself was not refused.
  EXPECT_EQ(read_config().config.hover_ms, 900u);
  EXPECT_EQ(log_lines(log_text()).size(), 1u) << log_text();
  // Mended, the file reads and takes the next change at once.
  write_config(R"({"focus_minutes": 25, "routine": {}, "mood_preference": ""})");
  std::filesystem::remove(log_path());
  EXPECT_EQ(load_config().focus_minutes, 25u);
  config_set_key("focus_minutes", 30);
  EXPECT_EQ(load_config().focus_minutes, 30u);
  EXPECT_EQ(log_text(), "");
}

// A typo inside one value (a number written twice over, a word cut short, a
// letter for a digit) is named by its key and the form the key takes, at the
// value's start, as for a value of the wrong form; what is no one value's
// (a stray comma, a lost comma between lines) says only where reading stopped.
TEST_F(ProfileTest, ATypoInAValueNamesItsKey) {
  // Here the problem is compared whole. A typo in a bare value is reported at the value's start:
  // 45O gives column 15, where the 4 stands. A break inside quotes or brackets is reported where
  // it happens: in "C:\Users\me" the value starts at column 16 but the bad backslash is at 19, and
  // in 0.5.5 the second point is at column 15. A lost comma shows up only at the next key, so the
  // line without it is 34 and the message says 35.
  struct Case {
    const char *line, *typo, *problem;
  } cases[] = {
      {"\"focus_minutes\": 25,", "\"focus_minutes\": 25.0.0,",
       "\"focus_minutes\" at line 11, column 20 must be a whole number from 0 to 4294967295"},
      {"\"focus_minutes\": 25,", "\"focus_minutes\": 2 5,",
       "\"focus_minutes\" at line 11, column 20 must be a whole number from 0 to 4294967295"},
      {"\"focus_minutes\": 25,", "\"focus_minutes\": ,",
       "\"focus_minutes\" at line 11, column 20 must be a whole number from 0 to 4294967295"},
      {"\"hover_ms\": 450,", "\"hover_ms\": 45O,",
       "\"hover_ms\" at line 34, column 15 must be a whole number from 0 to 4294967295"},
      {"\"bridge_port\": 47615,", "\"bridge_port\": 047615,",
       "\"bridge_port\" at line 2, column 18 must be a whole number from 0 to 65535"},
      {"\"motion_scale\": 1.0,", "\"motion_scale\": 1.0.0,", "\"motion_scale\" at line 17, column 19 must be a number"},
      {"\"card_volume\": 1.0,", "\"card_volume\": .8,", "\"card_volume\" at line 19, column 18 must be a number"},
      {"\"card_volume\": 1.0,", "\"card_volume\": 1e,", "\"card_volume\" at line 19, column 18 must be a number"},
      {"\"sound_reference_db\": null,", "\"sound_reference_db\": -12.5dB,",
       "\"sound_reference_db\" at line 21, column 25 must be a number or null"},
      {"\"beat\": true,", "\"beat\": tru,", "\"beat\" at line 16, column 11 must be true or false"},
      {"\"beat\": true,", "\"beat\": truee,", "\"beat\" at line 16, column 11 must be true or false"},
      {"\"lyrics\": true,", "\"lyrics\": True,", "\"lyrics\" at line 15, column 13 must be true or false"},
      {"\"today_dir\": null,", "\"today_dir\": nul,",
       "\"today_dir\" at line 12, column 16 must be a text in double quotes or null"},
      {"\"chat_model\": \"deepseek-v4.1-flash\",", "\"chat_model\": \"deepseek-v4.1-flash\"x,",
       "\"chat_model\" at line 8, column 17 must be a text in double quotes"},
      // Broken inside its quotes or brackets, a value says what broke there.
      {"\"today_dir\": null,", "\"today_dir\": \"C:\\Users\\me\",",
       "the value of \"today_dir\" at line 12, column 19 does not read: invalid escape"},
      {"\"top\": 0.5", "\"top\": 0.5.5",
       "the value of \"dock\" at line 38, column 15 does not read: expected `,` or `}`"},
      // No one value's fault.
      {"\"focus_minutes\": 25,", "\"focus_minutes\": 25,,", "line 11, column 23: expected a key"},
      {"\"hover_ms\": 450,", "\"hover_ms\": 450", "line 35, column 3: expected `,` or `}`"},
      {"\"hover_ms\": 450,", "\"hover_ms\": 450 \"x\": 1,", "line 34, column 19: expected `,` or `}`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typo);
    write_config(with_line_replaced(kDefaultFile, c.line, c.typo));
    std::string problem;
    EXPECT_EQ(load_config(&problem), config_default());
    EXPECT_EQ(problem, c.problem);
  }
}

TEST_F(ProfileTest, ValuesAreReadInTheirForms) {
  // Four centre rules go in. The second music rule is dropped, which leaves three, and the five
  // sources not named are appended to make eight. The upper limit of an option depends on its
  // source: 7 becomes 0 for done, 3 becomes 2 for limit. The rule and the set written as arrays
  // are read by position, as source, on, option and as name, rules. Unknown keys, here "unknown",
  // "note" and "xmas", are skipped whatever their value.
  write_config(R"({"today_dir": null, "sound_reference_db": -12.5, "motion_scale": 2, "Hover_ms": 5,
    "hover_ms": 300, "unknown": {"deep": [1, {"x": null}]}, "dock": {"float": {"y": 0.25, "x": 0.75, "note": 1}},
    "routine": {"mon": ["09:00-10:00"], "xmas": 5}, "mood_preference": "jazz",
    "ring_centre": {"rules": [["music", false, 1], {"source": "music", "on": true, "option": 0},
                              {"source": "done", "on": true, "option": 7}, {"source": "limit", "on": true, "option": 3}],
                    "otherwise": 5},
    "ring_sets": [["Calm", {"otherwise": 1}]]})");
  Config c = load_config();
  EXPECT_FALSE(c.today_dir);
  EXPECT_EQ(c.sound_reference_db, -12.5f);
  EXPECT_EQ(c.motion_scale, 2.0f);
  EXPECT_EQ(c.hover_ms, 300u);  // "Hover_ms" is another key
  // The file gives y before x, so this fails if the members of the object are taken by position
  // and not by name.
  EXPECT_EQ(c.dock, Dock::floating(0.75f, 0.25f));
  EXPECT_EQ(c.routine.days[0], std::vector<std::string>{"09:00-10:00"});
  EXPECT_EQ(c.mood_preference, "jazz");
  // Normalised: the first music rule stays in its place, options clamped,
  // missing sources appended, otherwise 1.
  ASSERT_EQ(c.ring_centre.rules.size(), 8u);
  EXPECT_EQ(c.ring_centre.rules[0], (Rule{false, CentreSource::Music, 1}));
  EXPECT_EQ(c.ring_centre.rules[1], (Rule{true, CentreSource::Done, 0}));
  EXPECT_EQ(c.ring_centre.rules[2], (Rule{true, CentreSource::Limit, 2}));
  EXPECT_EQ(c.ring_centre.rules[3], (Rule{true, CentreSource::Answer, 0}));
  EXPECT_EQ(c.ring_centre.otherwise, 1);
  ASSERT_EQ(c.ring_sets.size(), 1u);
  EXPECT_EQ(c.ring_sets[0].name, "Calm");
  EXPECT_EQ(c.ring_sets[0].rules.rules, default_centre_rules().rules);
  EXPECT_EQ(c.ring_sets[0].rules.otherwise, 1);
}

TEST(ConfigRecord, ArrayFormFollowsTheKeyOrder) {
  // An array in place of the object is read by position: element 0 is bridge_port, element 1
  // hotkey_chat. Keys past the end of the array keep their defaults, as hotkey_clipboard does
  // here.
  auto c = deserialize_config(R"([1234, "Ctrl+K"])");
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->bridge_port, 1234);
  EXPECT_EQ(c->hotkey_chat, "Ctrl+K");
  EXPECT_EQ(c->hotkey_clipboard, "Alt+V");
  std::string full = "[";
  for (int i = 0; i < 32; ++i) full += i ? ",null" : "null";
  EXPECT_FALSE(deserialize_config(full + "]"));
}

// What each kind of key takes and refuses, one key at a time, in a record
// that otherwise keeps its defaults.
TEST(ConfigRecord, EachKindTakesAndRefusesItsValues) {
  // The value is pasted unquoted into a one-key object, so a text value brings its own quotes.
  // Whole numbers are judged by their spelling as well as their size: 80.0, 8e1 and -0 are refused
  // though they amount to whole numbers. The limits follow the width of the field, 65535 for
  // bridge_port, 4294967295 for focus_minutes and 18446744073709551615 for clipboard_limit.
  struct Case {
    const char* key;
    const char* value;
    bool valid;
  };
  const Case cases[] = {
      {"bridge_port", "0", true},
      {"bridge_port", "65535", true},
      {"bridge_port", "65536", false},
      {"bridge_port", "70000", false},
      {"bridge_port", "-1", false},
      {"bridge_port", "-0", false},
      {"bridge_port", "80.0", false},
      {"bridge_port", "8e1", false},
      {"bridge_port", "\"80\"", false},
      {"bridge_port", "null", false},
      {"chat_win_space", "false", true},
      {"chat_win_space", "\"true\"", false},
      {"chat_win_space", "1", false},
      {"chat_win_space", "null", false},
      {"focus_minutes", "0", true},
      {"focus_minutes", "4294967295", true},
      {"focus_minutes", "4294967296", false},
      {"focus_minutes", "25.0", false},
      {"focus_minutes", "2.5e1", false},
      {"focus_minutes", "null", false},
      {"hover_ms", "-1", false},
      {"clipboard_limit", "18446744073709551615", true},
      {"clipboard_limit", "18446744073709551616", false},
      {"mood_memory", "[80]", false},
      {"hotkey_chat", "\"\"", true},
      {"hotkey_chat", "null", false},
      {"hotkey_chat", "5", false},
      {"hotkey_chat", "[\"Alt+C\"]", false},
      {"today_dir", "null", true},
      {"today_dir", "\"D:\\\\Notes\"", true},
      {"today_dir", "1", false},
      {"motion_scale", "2", true},
      {"motion_scale", "-0.5", true},
      {"motion_scale", "1e39", true},  // beyond single precision: infinite
      {"motion_scale", "1e400", false},
      {"motion_scale", "null", false},
      {"motion_scale", "\"1\"", false},
      {"card_volume", "true", false},
      {"sound_reference_db", "null", true},
      {"sound_reference_db", "-12.5", true},
      {"sound_reference_db", "\"-12\"", false},
      {"routine", "{}", true},
      {"routine", "{\"mon\": [\"09:00-10:00\"], \"xmas\": 5}", true},
      {"routine", "[]", false},
      {"routine", "null", false},
      {"routine", "{\"mon\": \"09:00-10:00\"}", false},
      {"dock", "{\"left\": 0.25}", true},
      {"dock", "null", false},
      {"ring_centre", "{\"rules\": []}", true},
      {"ring_centre", "null", false},
      {"ring_sets", "[]", true},
      {"ring_sets", "[[\"Calm\", {\"otherwise\": 1}]]", true},
      {"ring_sets", "{}", false},
      {"ring_sets", "null", false},
      {"Hover_ms", "\"another key\"", true},
      {"unknown", "{\"deep\": [1, {\"x\": null}]}", true},
  };
  for (const Case& c : cases) {
    std::string text = test::cat({"{\"", c.key, "\": ", c.value, "}"});
    auto config = deserialize_config(text);
    EXPECT_EQ(config.has_value(), c.valid) << text;
  }
  // 1e39 fits a double but lies past the largest float, about 3.4e38, and is brought down to that
  // float. 1e400 does not even fit a double and is refused in the table above.
  EXPECT_EQ(deserialize_config(R"({"motion_scale": 1e39})")->motion_scale, std::numeric_limits<float>::max());
  EXPECT_EQ(deserialize_config(R"({"bridge_port": 65535})")->bridge_port, 65535);
}

TEST(ConfigRecord, TheWholeRecordInOrderAsAnArray) {
  // Every value of the default file, in its order.
  std::string text = default_config_text();
  auto object = json::parse(text);
  ASSERT_TRUE(object);
  json::Array values;
  // Taking the values in the order as_object() gives them works because that is the order of the
  // text; a sorted object would put them in the wrong places of the array form.
  for (const auto& [key, value] : object->as_object()) values.push_back(value);
  ASSERT_EQ(values.size(), 31u);
  values[0] = 1234;
  // Index 30 is the last key, ring_sets. Its set is written as arrays too, so the positional form
  // is tried on two levels: the record, and the name and rules within a set.
  values[30] = json::Array{json::Array{"Calm", json::Object{{"otherwise", 1}}}};
  auto c = deserialize_config(json::write(values));
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->bridge_port, 1234);
  ASSERT_EQ(c->ring_sets.size(), 1u);
  EXPECT_EQ(c->ring_sets[0].name, "Calm");
  // Drops ring_sets, the last of the 31 elements, which then falls back to its default.
  values.resize(30);
  EXPECT_TRUE(deserialize_config(json::write(values))) << "the last elements may be left out";
}

// Settings unlike the defaults in every key, and the text the program has
// always written for them.
Config unusual_config() {
  Config c;
  // The whole numbers here sit at the ends of their ranges, either the largest value or 0, and the
  // texts hold quotes, backslashes, a tab and a letter outside ASCII, so that a narrowed number or
  // a missed escape shows in the written file.
  c.bridge_port = 65535;
  c.hotkey_chat = "Ctrl+\"K\"";
  c.hotkey_clipboard = "Alt+\xc3\x9c";
  c.hotkey_next = "";
  c.hotkey_prev = "Win+\\";
  c.chat_win_space = false;
  c.chat_model = "m";
  c.chat_endpoint = "http://127.0.0.1:9/v1";
  c.mood_model = "x\ty";
  c.focus_minutes = 4294967295u;
  c.today_dir = "D:\\Notes";
  c.clipboard_limit = 18446744073709551615u;
  c.art_lookup = false;
  c.lyrics = false;
  c.beat = false;
  // 0.1, like the other floats set here, has no exact binary form, so its text shows whether the
  // digits of the widened double are written: 0.10000000149011612 and not 0.1.
  c.motion_scale = 0.1f;
  c.card_sounds = false;
  c.card_volume = 0.8f;
  c.dial_volume = 0.05f;
  c.sound_reference_db = -12.3f;
  c.mood_memory = 0;
  c.mood_preference = "jazz";
  c.routine.days[0] = {"09:00-10:00"};
  c.routine.days[6] = {"a", "b"};
  c.mood_routine = false;
  c.hover_ms = 0;
  c.planner_url = "";
  c.digest_url = "https://d.example/feed";
  c.dock = Dock::floating(0.3f, 0.7f);
  c.dock_monitor = "\\\\.\\DISPLAY2";
  // One rule, not eight: config_text and deserialize_config carry the list as it stands, so the
  // round trip compares equal. Loading the same text with load_config would append the missing
  // sources.
  c.ring_centre.rules = {{false, CentreSource::Music, 1}};
  c.ring_centre.otherwise = 1;
  c.ring_sets = {{"Calm", c.ring_centre}};
  return c;
}

// Must be kept in step with unusual_config() by hand. The Ü stands in the file as plain UTF-8,
// while quotes, backslashes and the tab are escaped; empty lists stay on one line, and filled ones
// take a line for each element.
const char* const kUnusualFile = R"({
  "bridge_port": 65535,
  "hotkey_chat": "Ctrl+\"K\"",
  "hotkey_clipboard": "Alt+Ü",
  "hotkey_next": "",
  "hotkey_prev": "Win+\\",
  "chat_win_space": false,
  "chat_model": "m",
  "chat_endpoint": "http://127.0.0.1:9/v1",
  "mood_model": "x\ty",
  "focus_minutes": 4294967295,
  "today_dir": "D:\\Notes",
  "clipboard_limit": 18446744073709551615,
  "art_lookup": false,
  "lyrics": false,
  "beat": false,
  "motion_scale": 0.10000000149011612,
  "card_sounds": false,
  "card_volume": 0.800000011920929,
  "dial_volume": 0.05000000074505806,
  "sound_reference_db": -12.300000190734863,
  "mood_memory": 0,
  "mood_preference": "jazz",
  "routine": {
    "mon": [
      "09:00-10:00"
    ],
    "tue": [],
    "wed": [],
    "thu": [],
    "fri": [],
    "sat": [],
    "sun": [
      "a",
      "b"
    ]
  },
  "mood_routine": false,
  "hover_ms": 0,
  "planner_url": "",
  "digest_url": "https://d.example/feed",
  "dock": {
    "float": {
      "x": 0.30000001192092896,
      "y": 0.699999988079071
    }
  },
  "dock_monitor": "\\\\.\\DISPLAY2",
  "ring_centre": {
    "rules": [
      {
        "source": "music",
        "on": false,
        "option": 1
      }
    ],
    "otherwise": 1
  },
  "ring_sets": [
    {
      "name": "Calm",
      "rules": {
        "rules": [
          {
            "source": "music",
            "on": false,
            "option": 1
          }
        ],
        "otherwise": 1
      }
    }
  ]
})";

TEST(ConfigRecord, TheWrittenRecordReadsBackAsItself) {
  const Config c = unusual_config();
  EXPECT_EQ(config_text(c), kUnusualFile);
  auto back = deserialize_config(kUnusualFile);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, c);
  // Floats carry the digits of their double widening, as one-key rewrites
  // write them; a value that is not finite is null.
  Config odd;
  odd.motion_scale = INFINITY;
  odd.sound_reference_db = NAN;
  std::string text = config_text(odd);
  EXPECT_NE(text.find("\"motion_scale\": null,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"sound_reference_db\": null,"), std::string::npos) << text;
  EXPECT_FALSE(deserialize_config(text)) << "a null is no float";
}

// Whatever reads from config.json is written so that it reads back the same:
// a float beyond its range reads as the largest float, not as an infinity
// that would be written null and refuse the whole file at the next start.
TEST(ConfigRecord, WhatReadsIsWrittenSoThatItReadsAgain) {
  test::expect_what_reads_writes_back(
      kUnusualFile, [](const std::string& text) { return deserialize_config(text); },
      [](const Config& config) { return config_text(config); });
}

// std::nullopt marks a form that must be refused. A corner may be a plain name or an object with
// that name and a null, and corners go by number: 1 is top-right, 3 is bottom-right. A float
// position takes an array of exactly two numbers, x first, or an object with both names once each,
// where further names are ignored. Positions are not held to the range 0 to 1 here, as the -2
// shows.
TEST(ConfigRecord, DockForms) {
  struct Case {
    const char* text;
    std::optional<Dock> dock;
  } cases[] = {
      {R"({"top": 0.5})", Dock::edge(Dock::Kind::Top, 0.5f)},
      {R"({"left": 1})", Dock::edge(Dock::Kind::Left, 1.0f)},
      {R"({"corner": "bottom-right"})", Dock::at_corner(3)},
      {R"({"corner": {"top-right": null}})", Dock::at_corner(1)},
      {R"({"corner": "BOTTOM-RIGHT"})", std::nullopt},
      {R"({"float": [0.75, 0.25]})", Dock::floating(0.75f, 0.25f)},
      {R"({"float": [0.75]})", std::nullopt},
      {R"({"float": [0.75, 0.25, 1]})", std::nullopt},
      {R"({"float": {"x": 1}})", std::nullopt},
      {R"({"float": {"x": 1, "x": 2, "y": 0}})", std::nullopt},
      {R"({"float": {"x": null, "y": 0}})", std::nullopt},
      {R"({"float": {"x": "1", "y": 0}})", std::nullopt},
      {R"({"float": {"y": -2, "x": 1e39, "z": [1]}})", Dock::floating(std::numeric_limits<float>::max(), -2.0f)},
      {R"({"float": null})", std::nullopt},
      {R"({"float": 0.5})", std::nullopt},
      {R"("top")", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"top": null})", std::nullopt},
      {R"({"middle": 0.5})", std::nullopt},
  };
  for (const auto& c : cases) {
    json::Reader r(c.text);
    auto d = deserialize_dock(r);
    // Whether the form was taken is compared first; the values are looked at only when both sides
    // hold one, since reading an empty optional is undefined.
    EXPECT_EQ(d.has_value(), c.dock.has_value()) << c.text;
    if (d && c.dock) {
      EXPECT_EQ(*d, *c.dock) << c.text;
    }
  }
  // 0.3 written through its 64-bit widening reads back as the same float.
  std::string text = json::write(dock_to_json_value(Dock::edge(Dock::Kind::Top, 0.3f)));
  EXPECT_EQ(text, R"({"top":0.30000001192092896})");
  json::Reader r(text);
  // A double holds a float exactly, so narrowing the value that was read gives back the same bits
  // and == is a fair comparison.
  EXPECT_EQ(deserialize_dock(r)->position, 0.3f);
  // JSON has no NaN, so the writer puts null there, a form the table above shows being refused on
  // reading.
  EXPECT_EQ(json::write(dock_to_json_value(Dock::floating(0.5f, NAN))), R"({"float":{"x":0.5,"y":null}})");
  // A corner number outside the known ones is written as top-left, so the text still names a
  // corner the reader takes.
  EXPECT_EQ(json::write(dock_to_json_value(Dock::at_corner(9))), R"({"corner":"top-left"})");
}

TEST_F(ProfileTest, OneKeyRewriteKeepsAndSortsEverything) {
  write_config(kDefaultFile);
  std::string with_unknown = std::string(kDefaultFile);
  // Position 1 is just after the opening brace, so the unknown key comes first in the file and has
  // to come last after the sorting. Its inner keys b and a change places too, and 0.50 comes back
  // as 0.5: the value survives, the user's spelling of it does not.
  with_unknown.insert(1, "\n  \"zz_mine\": {\"b\": 1, \"a\": [0.50]},");
  write_config(with_unknown);
  config_set_key("card_volume", static_cast<double>(0.8f));
  std::string out = test::read_file(config_path());
  EXPECT_TRUE(out.starts_with("{\n  \"art_lookup\": true,\n  \"beat\": true,\n  \"bridge_port\": 47615,\n"));
  EXPECT_NE(out.find("\"card_volume\": 0.800000011920929,"), std::string::npos);
  EXPECT_NE(out.find("\"zz_mine\": {\n    \"a\": [\n      0.5\n    ],\n    \"b\": 1\n  }\n}"), std::string::npos)
      << out;
  // Sorting reaches the objects inside arrays as well, while the arrays keep their own order.
  EXPECT_NE(out.find("{\n        \"on\": true,\n        \"option\": 0,\n        \"source\": \"limit\"\n      }"),
            std::string::npos);
  EXPECT_FALSE(out.ends_with("\n"));
  // What was written reads back as the same settings.
  Config c = load_config();
  EXPECT_EQ(c.card_volume, 0.8f);
  // Putting the one changed value back makes the whole record comparable with the defaults, which
  // proves that the rewrite altered no other setting.
  c.card_volume = 1.0f;
  EXPECT_EQ(c, config_default());
}

TEST_F(ProfileTest, OneKeyRewriteEdgeCases) {
  // No file exists yet. The rewrite creates one with this key alone and adds neither the other
  // defaults nor the two repaired keys, which is the business of load_config.
  config_set_key("hover_ms", 1500);
  EXPECT_EQ(test::read_file(config_path()), "{\n  \"hover_ms\": 1500\n}");

  // The rewrite works on plain JSON and lets a repeated key pass, keeping the last value: 1 is
  // lost and 2 stays.
  write_config(R"({"a": 1, "a": 2})");
  config_set_key("b", true);
  EXPECT_EQ(test::read_file(config_path()), "{\n  \"a\": 2,\n  \"b\": true\n}");

  // The float is widened before it is written, so the file shows the digits of the double. Values
  // a float holds exactly stay short, and 1.0 keeps its point and so still looks like a fraction
  // and not a whole number.
  struct Float {
    float v;
    const char* text;
  } floats[] = {{0.8f, "0.800000011920929"}, {0.05f, "0.05000000074505806"}, {0.5f, "0.5"}, {1.0f, "1.0"}};
  for (const auto& f : floats) {
    write_config("{}");
    config_set_key("dial_volume", static_cast<double>(f.v));
    EXPECT_EQ(test::read_file(config_path()), std::string("{\n  \"dial_volume\": ") + f.text + "\n}");
  }
}

TEST_F(ProfileTest, OneKeyRewriteLeavesNonObjectsAlone) {
  // An array, an object that breaks off and a bare text: none offers an object to put the key
  // into, so the bytes must stay as they were.
  for (const char* text : {"[1, 2]", "{\"a\": ", "\"x\""}) {
    write_config(text);
    config_set_key("dock_monitor", "");
    EXPECT_EQ(test::read_file(config_path()), text);
  }
  std::string log = log_text();
  size_t lines = 0;
  // Counts the refusals by moving one character past the start of each match before searching
  // again. The log is not cleared between the texts, so three texts must give three lines.
  for (size_t pos = 0; (pos = log.find(" config: couldn't save dock_monitor: ", pos)) != std::string::npos; ++pos)
    ++lines;
  EXPECT_EQ(lines, 3u) << log;
}

TEST_F(ProfileTest, KeysThatBelongTogetherAreRewrittenAtOnce) {
  // The new dock replaces the old value whole; merged into it, "corner" would stand beside "top",
  // and a dock with two members does not read. The key zz, which was not named in the call, stays.
  write_config(R"({"dock": {"corner": "top-left"}, "dock_monitor": "\\\\.\\DISPLAY1", "zz": 1})");
  config_set_keys({{"dock", dock_to_json_value(Dock::edge(Dock::Kind::Top, 0.5f))}, {"dock_monitor", ""}});
  EXPECT_EQ(test::read_file(config_path()), "{\n  \"dock\": {\n    \"top\": 0.5\n  },\n  \"dock_monitor\": \"\",\n  \"zz\": 1\n}");

  // A file that can't take them refuses both in one line: neither was written.
  write_config("[1]");
  config_set_keys({{"dock", dock_to_json_value(Dock::at_corner(9))}, {"dock_monitor", "x"}});
  EXPECT_EQ(test::read_file(config_path()), "[1]");
  EXPECT_NE(log_text().find(" config: couldn't save dock, dock_monitor: the file does not hold a JSON object"),
            std::string::npos)
      << log_text();

  // With no keys to set, the call leaves the file alone, even this one that could not take a
  // change.
  config_set_keys({});
  EXPECT_EQ(test::read_file(config_path()), "[1]");
}

TEST_F(ProfileTest, RewrittenSetsAndRoutineReadBack) {
  // Both rule lists are complete, with the eight sources once each, so the normalising on load
  // changes nothing and the sets compare equal. Index 2 of the routine is Wednesday, counting from
  // Monday at 0.
  Rules calm = default_centre_rules();
  calm.rules[0].on = false;
  calm.otherwise = 1;
  std::vector<SavedSet> sets = {{"Calm", calm}, {"Work \"late\"", default_centre_rules()}};
  Routine routine;
  routine.days[2] = {"09:00-10:30", "14:00-15:00"};
  config_set_key("ring_sets", centre_saved_sets_to_json_value(sets));
  config_set_key("routine", routine_to_json_value(routine));
  Config c = load_config();
  EXPECT_EQ(c.ring_sets, sets);
  EXPECT_EQ(c.routine, routine);
  // The flag decides whether the stored days count: with true the entries come through unchanged,
  // with false the same day is empty although the routine still holds it.
  EXPECT_EQ(routine_from_config(routine, true)[2], routine.days[2]);
  EXPECT_TRUE(routine_from_config(routine, false)[2].empty());
}

TEST_F(ProfileTest, RewriteLeavesNoTemporaryFilesBehind) {
  write_config(kDefaultFile);
  // Several rewrites in a row, so that a leftover from any one of them would add to the count; the
  // single entry expected in the folder is config.json itself.
  for (int i = 0; i < 5; ++i) config_set_key("focus_minutes", i);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(config_path().parent_path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace velka
