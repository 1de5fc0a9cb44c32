// The INI search path and the report of an unreadable file.
#include "program/ini_search.h"

#include <set>

#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

// Candidate paths are built from literal strings, one is chosen through a predicate or a list of
// names, and the messages for a failed search are compared word for word. The order of the list is
// the priority, so several checks depend on position. Only the last test needs the form fixture,
// because reporting an unreadable file ends with an exit status.
TEST(IniSearchTest, PlacesInOrder) {
  EXPECT_EQ(IniSearchPath("/usr/bin", "/home/u/cfg", "/home/u"),
            (std::vector<std::string>{"/usr/bin/KELVANE.INI", "/home/u/cfg/kelvane/KELVANE.INI",
                                      "/etc/kelvane/KELVANE.INI"}));
  // Unset or relative: the default folder under the home.
  for (const char* xdg : {"", "cfg"}) {
    EXPECT_EQ(IniSearchPath("/usr/bin", xdg, "/home/u")[1], "/home/u/.config/kelvane/KELVANE.INI");
  }
  // With no home either, the per-user place is left out, so index 1 is now the /etc entry.
  EXPECT_EQ(IniSearchPath("/usr/bin", "", ""),
            (std::vector<std::string>{"/usr/bin/KELVANE.INI", "/etc/kelvane/KELVANE.INI"}));
}

TEST(IniSearchTest, FirstPlaceThatExists) {
  std::vector<std::string> places = IniSearchPath("/usr/bin", "", "/home/u");
  // The returned lambda holds its own copy of the set; a reference would dangle once this call
  // returns.
  auto in = [](std::set<std::string> files) {
    return [files](const std::string& path) { return files.count(path) > 0; };
  };
  EXPECT_EQ(FindIniFile(places, in({"/etc/kelvane/KELVANE.INI", "/home/u/.config/kelvane/KELVANE.INI"})),
            "/home/u/.config/kelvane/KELVANE.INI");
  EXPECT_EQ(FindIniFile(places, in({"/etc/kelvane/KELVANE.INI", "/usr/bin/KELVANE.INI"})),
            "/usr/bin/KELVANE.INI");
  EXPECT_EQ(FindIniFile(places, in({"/etc/kelvane/KELVANE.INI"})), "/etc/kelvane/KELVANE.INI");
  // When no place exists the result is the first candidate, not an empty string.
  EXPECT_EQ(FindIniFile(places, in({})), "/usr/bin/KELVANE.INI");
}

TEST(IniSearchTest, TheNameInAnyLetterCaseTheExactOneFirst) {
  struct Case {
    std::vector<std::string> names;
    std::string found;
  };
  // An empty result means no match: a longer or shorter name does not count, only a difference in
  // case.
  const Case cases[] = {
      {{"kelvane.ini", "KELVANE.INI"}, "KELVANE.INI"},
      {{"other.ini", "kelvane.ini"}, "kelvane.ini"},
      {{"kelvane.ini", "Kelvane.ini"}, "Kelvane.ini"},  // sorted: upper case first
      {{"kelvane.ini.bak", "kelvane"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NameInAnyCase(c.names, "KELVANE.INI"), c.found);
}

TEST(IniSearchTest, NothingFoundNamesEveryFolderLookedIn) {
  EXPECT_EQ(NotFoundReason(IniSearchPath("/usr/bin", "", "/home/u"), "No such file or directory"),
            "No such file or directory; looked for KELVANE.INI, in any letter case, in /usr/bin, "
            "/home/u/.config/kelvane and /etc/kelvane; put it in one of them, or name it with "
            "--ini PATH");
}

class UnreadableIniTest : public KelvaneFixture {};

TEST_F(UnreadableIniTest, NamesTheReasonAndTheFile) {
  EXPECT_EQ(EndsWith([&] { ReportUnreadableIni(Form(), "/home/u/car.ini", "No such file or directory"); }),
            "ERROR ! Cannot read the INI file (No such file or directory): /home/u/car.ini");
  EXPECT_EQ(lastExitStatus_, kExitConfigError);
}

}  // namespace
}  // namespace kelvane
