// Where the install goes, what it registers, and the delayed removal line.
#include "shell/install_plan.h"

#include <gtest/gtest.h>

#include <map>

namespace velka {
namespace {

// The returned lookup holds its own copy of the map, so it stays valid after the temporary passed
// in is gone. A name that is not in the map gives nullopt.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(InstallPaths, FromTheEnvironment) {
  // APPDATA ends in a backslash here and LOCALAPPDATA does not: the joined paths must come out
  // with single separators either way.
  auto paths = install_paths(env_of({{"LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local"},
                                     {"APPDATA", "C:\\Users\\a\\AppData\\Roaming\\"},
                                     {"USERPROFILE", "C:\\Users\\a"}}));
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->install_dir, "C:\\Users\\a\\AppData\\Local\\Programs\\Velka");
  EXPECT_EQ(paths->installed_exe, "C:\\Users\\a\\AppData\\Local\\Programs\\Velka\\Velka.exe");
  EXPECT_EQ(paths->start_menu_shortcut,
            "C:\\Users\\a\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Halvoran.lnk");
  EXPECT_EQ(paths->legacy_shortcut,
            "C:\\Users\\a\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Velka.lnk");
}

TEST(InstallPaths, EmptyOrRelativeVariablesNeverGiveARelativeFolder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    std::optional<std::string> dir;
  };
  // The fallback is the profile folder itself plus Programs\Velka, with no AppData\Local in
  // between. A null dir means no paths at all: a good LOCALAPPDATA of D:\l is not enough when
  // nothing gives the shortcuts a folder. C:Users counts as relative because Windows resolves it
  // against the current folder of drive C.
  const std::vector<Case> cases = {
      {"empty LOCALAPPDATA falls back to the profile",
       {{"LOCALAPPDATA", ""}, {"APPDATA", "D:\\r"}, {"USERPROFILE", "D:\\u"}},
       "D:\\u\\Programs\\Velka"},
      {"relative LOCALAPPDATA falls back to the profile",
       {{"LOCALAPPDATA", "Local"}, {"APPDATA", "D:\\r"}, {"USERPROFILE", "D:\\u"}},
       "D:\\u\\Programs\\Velka"},
      {"nothing usable", {{"LOCALAPPDATA", ""}, {"APPDATA", ""}, {"USERPROFILE", ""}}, std::nullopt},
      {"no variables at all", {}, std::nullopt},
      {"empty APPDATA and no profile", {{"LOCALAPPDATA", "D:\\l"}, {"APPDATA", ""}}, std::nullopt},
      {"a UNC profile", {{"USERPROFILE", "\\\\server\\home\\a"}}, "\\\\server\\home\\a\\Programs\\Velka"},
      {"a drive without a separator is relative", {{"USERPROFILE", "C:Users"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto paths = install_paths(env_of(c.vars));
    // This has to stop the test on a mismatch, since *c.dir below is read only on the strength of
    // both sides agreeing.
    ASSERT_EQ(paths.has_value(), c.dir.has_value());
    if (paths) {
      EXPECT_EQ(paths->install_dir, *c.dir);
      EXPECT_TRUE(is_absolute_windows_path(paths->start_menu_shortcut));
    }
  }
}

TEST(InstallRegistry, ValuesInWritingOrder) {
  // The two shortcut paths stay blank because none of the values checked here is built from them.
  InstallPaths p{"C:\\L\\Programs\\Velka", "C:\\L\\Programs\\Velka\\Velka.exe", "", ""};
  auto keys = install_registry_values(p, "20261216", 1234);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].key, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velka");
  // Comparing the whole list of names catches a missing, extra or reordered value, and the indexes
  // used below depend on that order.
  std::vector<std::string> names;
  for (const auto& v : keys[0].values) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<std::string>{"DisplayName", "DisplayVersion", "Publisher", "DisplayIcon",
                                             "InstallLocation", "InstallDate", "UninstallString",
                                             "QuietUninstallString", "EstimatedSize", "NoModify", "NoRepair"}));
  EXPECT_EQ(std::get<std::string>(keys[0].values[3].data), "C:\\L\\Programs\\Velka\\Velka.exe,0");
  // The quotes go around the path alone, so a folder with spaces remains one argument and
  // --uninstall stays a separate one.
  EXPECT_EQ(std::get<std::string>(keys[0].values[6].data), "\"C:\\L\\Programs\\Velka\\Velka.exe\" --uninstall");
  EXPECT_EQ(std::get<std::string>(keys[0].values[7].data),
            "\"C:\\L\\Programs\\Velka\\Velka.exe\" --uninstall --quiet");
  EXPECT_EQ(std::get<uint32_t>(keys[0].values[8].data), 1234u);
  EXPECT_EQ(keys[1].values[0].name, "");
  EXPECT_EQ(std::get<std::string>(keys[1].values[1].data), "C:\\L\\Programs\\Velka");
  EXPECT_EQ(keys[2].key, "Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(std::get<std::string>(keys[2].values[0].data), "\"C:\\L\\Programs\\Velka\\Velka.exe\"");
}

TEST(InstallSize, TopLevelFilesOnly) {
  // The folder's 4096 and the file of unknown size add nothing, which leaves 5000 + 120 = 5120
  // bytes. Shifted right by 10, that is 5 KiB, the unit EstimatedSize is registered in.
  std::vector<FolderEntry> listing = {{false, 5000}, {true, 4096}, {false, std::nullopt}, {false, 120}};
  EXPECT_EQ(folder_size(listing), 5120u);
  EXPECT_EQ(folder_size(listing) >> 10, 5u);
  EXPECT_EQ(folder_size({}), 0u);
}

TEST(InstallPathsInside, ComponentByComponent) {
  EXPECT_TRUE(path_is_inside("C:\\L\\Programs\\Velka", "C:\\L\\Programs\\Velka\\Velka.exe"));
  // Case, slash direction and a trailing separator make no difference to the comparison.
  EXPECT_TRUE(path_is_inside("c:/l/programs/velka/", "C:\\L\\PROGRAMS\\Velka\\Velka.exe"));
  // Velka is a plain text prefix of Velka2, so comparing strings instead of whole components would
  // wrongly accept this path.
  EXPECT_FALSE(path_is_inside("C:\\L\\Programs\\Velka", "C:\\L\\Programs\\Velka2\\Velka.exe"));
  // A folder does not count as being inside itself.
  EXPECT_FALSE(path_is_inside("C:\\L\\Programs\\Velka", "C:\\L\\Programs\\Velka"));
  EXPECT_FALSE(path_is_inside("C:\\L\\Programs\\Velka", "D:\\Velka.exe"));
  EXPECT_FALSE(path_is_inside("", "C:\\x"));
}

TEST(DelayedRemoval, ThePathOnlyTravelsAsTheWorkingFolder) {
  // These parents hold characters that cmd would act on, such as &, % and ^. The parameters must
  // be the same text for each of them, which shows that the parent never reaches the command line.
  // There rmdir gets just the relative name Velka, resolved against the working folder, so
  // starting the command in another folder would aim it at the wrong place. The ping serves as a
  // delay of about two seconds before the removal.
  for (std::string parent : {"C:\\L\\Programs", "C:\\a&b %PATH% c!d^e\\Programs", "C:\\100%\\x & del C:\\y"}) {
    auto removal = delayed_folder_removal(parent + "\\Velka");
    EXPECT_EQ(removal.working_dir, parent);
    EXPECT_EQ(removal.parameters, "/d /v:off /c ping 127.0.0.1 -n 3 > nul & rmdir /s /q \"Velka\"");
  }
  // A trailing separator is dropped before the split; otherwise the last component would be empty
  // and the parent would be the Velka folder itself.
  EXPECT_EQ(delayed_folder_removal("C:\\L\\Programs\\Velka\\").working_dir, "C:\\L\\Programs");
  // Directly under a drive the parent keeps its backslash, because C: alone means the current
  // folder on that drive, not its root.
  EXPECT_EQ(delayed_folder_removal("C:\\Velka").working_dir, "C:\\");
}

}  // namespace
}  // namespace velka
