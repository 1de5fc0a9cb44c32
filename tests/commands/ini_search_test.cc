// The INI search path and the report of an unreadable file.
#include "commands/ini_search.h"

#include <set>

#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

TEST(IniSearchTest, PlacesInOrder) {
  // The arguments are the program's folder, the value of XDG_CONFIG_HOME and the home folder. The
  // program's own folder comes first, so a file beside it wins over the user's and the machine's.
  EXPECT_EQ(IniSearchPath("/usr/bin", "/home/u/cfg", "/home/u"),
            (std::vector<std::string>{"/usr/bin/KELVANE.INI", "/home/u/cfg/kelvane/KELVANE.INI",
                                      "/etc/kelvane/KELVANE.INI"}));
  // Unset or relative: the default folder under the home.
  for (const char* xdg : {"", "cfg"}) {
    EXPECT_EQ(IniSearchPath("/usr/bin", xdg, "/home/u")[1], "/home/u/.config/kelvane/KELVANE.INI");
  }
  // With neither variable set there is no user folder to build, so that place is left out and the
  // list has two entries; joining an empty home would give a path under the root.
  EXPECT_EQ(IniSearchPath("/usr/bin", "", ""),
            (std::vector<std::string>{"/usr/bin/KELVANE.INI", "/etc/kelvane/KELVANE.INI"}));
}

TEST(IniSearchTest, WindowsPlacesInOrder) {
  EXPECT_EQ(WindowsIniSearchPath("C:\\Program Files\\Kelvane", "C:\\Users\\u\\AppData\\Roaming",
                                 "C:\\ProgramData"),
            (std::vector<std::string>{"C:\\Program Files\\Kelvane\\KELVANE.INI",
                                      "C:\\Users\\u\\AppData\\Roaming\\Kelvane\\KELVANE.INI",
                                      "C:\\ProgramData\\Kelvane\\KELVANE.INI"}));
  // A variable that is not set leaves its folder out, never a folder of the current one.
  EXPECT_EQ(WindowsIniSearchPath("D:", "", "C:\\ProgramData"),
            (std::vector<std::string>{"D:\\KELVANE.INI", "C:\\ProgramData\\Kelvane\\KELVANE.INI"}));
  // The same rule for the user's folder and the machine's: leaving one out moves the others up but
  // keeps their order.
  EXPECT_EQ(WindowsIniSearchPath("D:", "C:\\Users\\u\\AppData\\Roaming", ""),
            (std::vector<std::string>{"D:\\KELVANE.INI",
                                      "C:\\Users\\u\\AppData\\Roaming\\Kelvane\\KELVANE.INI"}));
}

TEST(IniSearchTest, FirstPlaceThatExists) {
  std::vector<std::string> places = IniSearchPath("/usr/bin", "", "/home/u");
  // Makes the "does it exist" test that FindIniFile asks for. The inner lambda copies the set,
  // because the parameter is gone once `in` has returned.
  auto in = [](std::set<std::string> files) {
    return [files](const std::string& path) { return files.count(path) > 0; };
  };
  // The order of the places decides, not that of the files found: the set sorts the /etc path
  // first, yet the user's file is chosen.
  EXPECT_EQ(FindIniFile(places, in({"/etc/kelvane/KELVANE.INI", "/home/u/.config/kelvane/KELVANE.INI"})),
            "/home/u/.config/kelvane/KELVANE.INI");
  EXPECT_EQ(FindIniFile(places, in({"/etc/kelvane/KELVANE.INI", "/usr/bin/KELVANE.INI"})),
            "/usr/bin/KELVANE.INI");
  EXPECT_EQ(FindIniFile(places, in({"/etc/kelvane/KELVANE.INI"})), "/etc/kelvane/KELVANE.INI");
  // When no file exists the first place is returned and not an empty string, so a caller still has
  // a path to name in its error.
  EXPECT_EQ(FindIniFile(places, in({})), "/usr/bin/KELVANE.INI");
}

TEST(IniSearchTest, TheNameInAnyLetterCaseTheExactOneFirst) {
  struct Case {
    std::vector<std::string> names;
    std::string found;
  };
  // The first row lists the exact name second and it still wins. Without an exact match the first
  // in sorted order is taken, whatever order the names arrive in. The whole name has to match, so
  // a backup copy does not count, and an empty result means that no name fits.
  const Case cases[] = {
      {{"kelvane.ini", "KELVANE.INI"}, "KELVANE.INI"},
      {{"other.ini", "kelvane.ini"}, "kelvane.ini"},
      {{"kelvane.ini", "Kelvane.ini"}, "Kelvane.ini"},  // sorted: upper case first
      {{"kelvane.ini.bak", "kelvane"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NameInAnyCase(c.names, "KELVANE.INI"), c.found);
}

TEST(IniSearchTest, TheChoiceSaysWhyTheFileCannotBeRead) {
  const std::vector<std::string> windows =
      WindowsIniSearchPath("D:", "C:\\Users\\u\\AppData\\Roaming", "C:\\ProgramData");
  const std::string user = "C:\\Users\\u\\AppData\\Roaming\\Kelvane\\KELVANE.INI";
  const std::string machine = "C:\\ProgramData\\Kelvane\\KELVANE.INI";
  struct Case {
    const char* what;
    std::string named;
    std::vector<std::string> places;
    std::set<std::string> files, unreadable;
    IniChoice expected;
  };
  // The order of the fields is what is tested, the path named by the user, the places, the files
  // that exist, those of them that cannot be read, and the expected path and problem, where an
  // empty problem means a readable file.
  for (const Case& c : std::vector<Case>{
           {"found", "", windows, {machine}, {}, {machine, ""}},
           {"found, not readable: reported, never passed over", "", windows, {user, machine},
            {user}, {user, "Permission denied"}},
           {"nowhere: every place looked in", "", windows, {}, {},
            {"D:\\KELVANE.INI",
             "not there; looked for KELVANE.INI, in any letter case, in D:, "
             "C:\\Users\\u\\AppData\\Roaming\\Kelvane and C:\\ProgramData\\Kelvane; put it "
             "in one of them, or name it with --ini PATH"}},
           {"nowhere, one place", "", WindowsIniSearchPath("D:", "", ""), {}, {},
            {"D:\\KELVANE.INI",
             "not there; looked for KELVANE.INI, in any letter case, in D:; put it in one of "
             "them, or name it with --ini PATH"}},
           {"nowhere on Linux", "", IniSearchPath("/usr/bin", "", "/home/u"), {}, {},
            {"/usr/bin/KELVANE.INI",
             "not there; looked for KELVANE.INI, in any letter case, in /usr/bin, "
             "/home/u/.config/kelvane and /etc/kelvane; put it in one of them, or name it with "
             "--ini PATH"}},
           {"named", "E:\\car.ini", windows, {"E:\\car.ini", machine}, {}, {"E:\\car.ini", ""}},
           {"named, not there: the search path is not the user's concern", "E:\\car.ini",
            windows, {machine}, {}, {"E:\\car.ini", "not there"}},
       }) {
    // Both callbacks use the same set of files, so they cannot disagree about what exists.
    IniChoice choice = ChooseIniFile(
        c.named, c.places, [&](const std::string& path) { return c.files.count(path) > 0; },
        [&](const std::string& path) -> std::string {
          // Absence is tested first, so a path in `unreadable` must be in `files` too, or it would
          // be reported as not there.
          if (!c.files.count(path)) return "not there";
          return c.unreadable.count(path) ? "Permission denied" : "";
        });
    EXPECT_EQ(choice.path, c.expected.path) << c.what;
    EXPECT_EQ(choice.problem, c.expected.problem) << c.what;
  }
}

class UnreadableIniTest : public KelvaneFixture {};

TEST_F(UnreadableIniTest, NamesTheReasonAndTheFile) {
  EXPECT_EQ(EndsWith([&] { ReportUnreadableIni(Form(), "/home/u/car.ini", "No such file or directory"); }),
            "ERROR ! Cannot read the INI file (No such file or directory): /home/u/car.ini");
  // Set when the report ends the program, so it is read after EndsWith has returned.
  EXPECT_EQ(lastExitStatus_, kExitConfigError);
}

}  // namespace
}  // namespace kelvane
