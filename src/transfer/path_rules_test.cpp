/*
 * Checks the path rules by tables of cases, each run through the function under test with the
 * expected answer beside it. IsAllowedLocalPath is tried on drive paths, malformed forms, dot and
 * empty components, forbidden characters, device and verbatim prefixes, device names, trailing
 * dots or blanks, and UNC paths measured against a list of allowed roots. MapBelow is tried on
 * moving an item from a remote base to a local base, including its length limit. MapPaths is
 * checked to keep each source paired with its destination when some items are refused.
 */
#include "transfer/path_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

// Any UNC path must lie at or below one of `roots`; every other accepted path is a drive path.
TEST(PathRules, LocalPathsAcceptedAndRefused) {
  // The two roots use different separators, and only the second ends with one, so both spellings
  // must be matched as roots.
  const std::vector<std::string> roots = {"\\\\server\\home\\ann\\Desktop", "//server/home/ann/Documents/"};
  struct Case {
    std::string path;
    bool ok;
  };
  // With 250 characters the cases land on each side of the length limit: "C:\" plus 250 is 253,
  // and adding "\abcde" gives 259, which passes, while "\abcdef" gives 260, which is refused.
  const std::string long_name(250, 'n');
  const Case cases[] = {
      // Drive paths, files and folders.
      {"C:\\", true},
      {"c:\\", true},
      {"Z:\\folder\\", true},
      {"C:\\folder\\file.txt", true},
      {"C:/folder/file.txt", true},
      {"C:\\a b\\c.d.e", true},
      {"C:\\.hidden", true},
      {"C:\\name..txt", true},
      {"C:\\CONSOLE.txt", true},
      {"C:\\COM10", true},
      {"C:\\LPTX", true},
      {"C:\\nul_file", true},
      {std::string("C:\\caf\xE9.txt"), true},
      {"C:\\" + long_name, true},                // 253 characters
      {"C:\\" + long_name + "\\abcde", true},    // 259
      {"C:\\" + long_name + "\\abcdef", false},  // 260
      // Not a drive path.
      {"", false},
      {"C:", false},
      {"C:file.txt", false},
      {"\\folder\\file", false},
      {"folder\\file", false},
      {"1:\\x", false},
      {"CC:\\x", false},
      // Dot components and empty ones.
      {"C:\\.", false},
      {"C:\\..", false},
      {"C:\\a\\..\\..\\Windows", false},
      {"C:\\a\\.\\b", false},
      {"C:/a/../b", false},
      {"C:\\a\\\\b", false},
      {"C:\\\\", false},
      // Streams, wildcards and other characters a name cannot hold.
      {"C:\\a:stream", false},
      {"C:\\a\\b:$DATA", false},
      {"C:\\a*", false},
      {"C:\\a?.txt", false},
      {"C:\\a\"b", false},
      {"C:\\a<b", false},
      {"C:\\a>b", false},
      {"C:\\a|b", false},
      {std::string("C:\\a\tb"), false},
      {std::string("C:\\a\0b", 6), false},
      // Device and verbatim forms.
      {"\\\\?\\C:\\Windows", false},
      {"\\\\.\\PhysicalDrive0", false},
      {"//?/C:/x", false},
      {"//./COM1", false},
      // Device names, any case, with or without an extension.
      {"C:\\CON", false},
      {"C:\\con", false},
      {"C:\\Con.txt", false},
      {"C:\\a\\prn.log", false},
      {"C:\\AUX", false},
      {"C:\\NUL.tar.gz", false},
      {"C:\\nul .txt", false},
      {"C:\\COM1", false},
      {"C:\\com9.x", false},
      {"C:\\LPT1", false},
      {"C:\\lpt9", false},
      {"C:\\CONIN$", false},
      {std::string("C:\\COM\xB9"), false},
      {"C:\\CON\\file", false},
      // Trailing dots and blanks.
      {"C:\\file.", false},
      {"C:\\file ", false},
      {"C:\\dir.\\file", false},
      {"C:\\dir \\file", false},
      {"C:\\...", false},
      // UNC only at or below an allowed root.
      {"\\\\server\\share\\x", false},
      {"\\\\server\\home\\ann\\Desktop", true},
      {"\\\\server\\home\\ann\\Desktop\\", true},
      {"\\\\SERVER\\HOME\\ANN\\DESKTOP\\a.txt", true},
      {"//server/home/ann/Desktop/sub/a.txt", true},
      {"\\\\server\\home\\ann\\Documents\\a.txt", true},
      {"\\\\server\\home\\ann\\DesktopX\\a.txt", false},
      {"\\\\server\\home\\ann\\Desktop\\..\\bob\\a.txt", false},
      {"\\\\server\\home\\ann\\Desktop\\CON", false},
      {"\\\\server\\home\\ann\\Desktop\\a:b", false},
      {"\\\\server\\home\\ann", false},
  };
  // On a failure the path is printed, so a broken case can be told apart from the others in the
  // table.
  for (const Case& c : cases) EXPECT_EQ(IsAllowedLocalPath(c.path, roots), c.ok) << c.path;
  // Without a root list, even a path below a root allowed above is refused, so UNC paths need an
  // explicit root.
  EXPECT_FALSE(IsAllowedLocalPath("\\\\server\\home\\ann\\Desktop\\a.txt"));  // no roots given
  // A verbatim prefix stays refused even when the root itself is written with that prefix.
  const std::vector<std::string> verbatim_root = {"\\\\?\\C:\\Users"};
  EXPECT_FALSE(IsAllowedLocalPath("\\\\?\\C:\\Users\\a", verbatim_root));
}

// Each item is mapped from base `from` to base `to`; "C:\REMOTE" matching "C:\remote" shows the
// base comparison ignores case.
TEST(PathRules, DownloadItemsMapOnlyBelowTheChosenFolders) {
  struct Case {
    const char* item;
    const char* from;
    const char* to;
    // For a refused case the expected output is the empty string, so the same field gives both the
    // expected result and the expected return value.
    const char* out;  // empty: refused
  };
  // Every case starts with `out` holding "old". A refusal must therefore clear it, and a success
  // must replace it completely.
  const Case cases[] = {
      {"C:\\remote\\a.txt", "C:\\remote\\", "D:\\local\\", "D:\\local\\a.txt"},
      {"c:\\REMOTE\\sub\\a.txt", "C:\\remote\\", "D:\\local\\", "D:\\local\\sub\\a.txt"},
      {"C:\\remote\\a.txt", "C:\\remote", "D:\\local", "D:\\local\\a.txt"},  // bases without "\"
      {"C:/remote/a.txt", "C:\\remote\\", "D:\\local\\", "D:\\local\\a.txt"},
      {"C:\\remote2\\a.txt", "C:\\remote", "D:\\local\\", ""},  // not at a component boundary
      {"C:\\other\\a.txt", "C:\\remote\\", "D:\\local\\", ""},
      {"C:\\remote\\", "C:\\remote\\", "D:\\local\\", ""},  // nothing below the base
      {"C:\\remote\\..\\a.txt", "C:\\remote\\", "D:\\local\\", ""},
      {"C:\\remote\\sub\\..\\..\\a.txt", "C:\\remote\\", "D:\\local\\", ""},
      {"C:\\remote\\.\\a.txt", "C:\\remote\\", "D:\\local\\", ""},
      {"C:\\remote\\a:evil", "C:\\remote\\", "D:\\local\\", ""},
      {"C:\\remote\\CON", "C:\\remote\\", "D:\\local\\", ""},
      {"C:\\remote\\a.txt.", "C:\\remote\\", "D:\\local\\", ""},
      {"C:\\remote\\\\a.txt", "C:\\remote\\", "D:\\local\\", ""},
      {"C:\\remote\\C:\\a.txt", "C:\\remote\\", "D:\\local\\", ""},
      {"C:\\a.txt", "", "D:\\local\\", ""},  // the top level is no base
      {"C:\\remote\\a.txt", "C:\\remote\\", "", ""},
  };
  for (const Case& c : cases) {
    std::string out = "old";
    // The expected return is true exactly when the case has a non-empty expected output.
    EXPECT_EQ(MapBelow(c.item, c.from, c.to, out), *c.out != '\0') << c.item << " " << c.from;
    EXPECT_EQ(out, c.out) << c.item << " " << c.from;
  }
  std::string out;
  // The item is "C:\r\" followed by 240 characters. Mapped to "D:\local\" (9 characters) it
  // becomes 249 long and passes. Mapped to "D:\" plus 20 characters plus "\" (24 characters) it
  // becomes 264 long and is refused, so the limit is checked on the mapped path.
  const std::string deep = "C:\\r\\" + std::string(240, 'x');
  EXPECT_TRUE(MapBelow(deep, "C:\\r\\", "D:\\local\\", out));                          // 249 characters
  EXPECT_FALSE(MapBelow(deep, "C:\\r\\", "D:\\" + std::string(20, 'l') + "\\", out));  // 264
}

// "C:\x\b" lies outside the base and "C:\r\..\c" has a dot component, so both are dropped. The two
// lists stay the same length, with matching indexes.
TEST(PathRules, MapPathsKeepsThePairInStep) {
  const PathPair pair = MapPaths({"C:\\r\\a", "C:\\x\\b", "C:\\r\\..\\c", "C:\\r\\d\\e"}, "C:\\r\\", "D:\\l\\");
  EXPECT_EQ(pair.sources, (PathList{"C:\\r\\a", "C:\\r\\d\\e"}));
  EXPECT_EQ(pair.destinations, (PathList{"D:\\l\\a", "D:\\l\\d\\e"}));
}

}  // namespace
}  // namespace orv
