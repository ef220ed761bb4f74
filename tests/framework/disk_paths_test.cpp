// Path splitting and joining: Linux paths, Windows paths from stored presets,
// and the length limits at which a join must refuse rather than cut.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/CleanPath.h"
#include "framework/Disk.h"

namespace {

struct PathCase {
  const char* input;
  const char* expected;
};

using PathFn = bool (*)(const char*, char*, int32_t);

// Each case runs with a full kPathSize buffer. The call must succeed before the output is
// compared, and the input is printed on failure.
void CheckTable(PathFn fn, const std::vector<PathCase>& cases) {
  for (const PathCase& c : cases) {
    char out[kPathSize];
    ASSERT_TRUE(fn(c.input, out, kPathSize)) << c.input;
    EXPECT_STREQ(c.expected, out) << "input " << c.input;
  }
}

TEST(DiskPaths, FolderOfLinuxAndStoredWindowsPaths) {
  // The folder ends at the last slash or backslash, whichever comes last. A drive root keeps its
  // separator ("C:\\"), and a bare name comes back unchanged.
  CheckTable(&Disk_c::GetFolder,
             {
                 {"C:\\a\\b.fxp", "C:\\a"},
                 {"C:\\b.fxp", "C:\\"},
                 {"C:/b.fxp", "C:/"},
                 {"b.fxp", "b.fxp"},
                 {"C:b.fxp", "C"},
                 {"/home/u/b.fxp", "/home/u"},
                 {"/b.fxp", "/"},
                 {"/home/u/x:y/b.fxp", "/home/u/x:y"},  // a colon inside a Linux path does not split
                 {"C:\\Presets/Bank\\Lead.fxp", "C:\\Presets/Bank"},
                 {"rel/dir/f", "rel/dir"},
             });
}

TEST(DiskPaths, FileNameExtensionAndBaseName) {
  // A colon splits "a:b" but not "/home/u/x:y": a path starting with a slash takes no drive colon.
  CheckTable(&Disk_c::GetFileName, {
                                       {"a:b", "b"},
                                       {"/home/u/x:y", "x:y"},
                                       {"C:\\Presets\\Bank\\Lead.fxp", "Lead.fxp"},
                                       {"/tmp/dir/", ""},
                                       {"plain", "plain"},
                                   });
  // Only the last dot inside the name part counts. Dots in folders give nothing, and a name that
  // starts with its only dot has no extension.
  CheckTable(&Disk_c::GetExtension, {
                                        {"x.tar.gz", "gz"},
                                        {"C:\\S\\k.WAV", "WAV"},
                                        {"/a.b/c", ""},  // the dot of a folder is no extension
                                        {"/p/.hidden", ""},
                                        {"noext", ""},
                                    });
  // The base name is the file name without its last extension, so "x.y.Q9W" keeps "x.y".
  CheckTable(&Disk_c::GetBaseName, {
                                       {"C:\\Samples\\Kick.wav", "Kick"},
                                       {"/a.b/c", "c"},
                                       {"/s/x.y.Q9W", "x.y"},
                                   });
}

TEST(DiskPaths, StripExtensionLeavesFolderDots) {
  // The only dot is in a folder, so nothing is removed.
  char a[] = "/a.b/c";
  Disk_c::StripExtension(a);
  EXPECT_STREQ("/a.b/c", a);
  char b[] = "/a/x.y.z";
  Disk_c::StripExtension(b);
  EXPECT_STREQ("/a/x.y", b);
}

TEST(DiskPaths, OutputThatDoesNotFitIsRefused) {
  char small[6];
  // "/home/user" needs 11 bytes with its terminator, more than 6, so the call fails and the output
  // is left empty. "short" needs exactly 6 and fits.
  EXPECT_FALSE(Disk_c::GetFolder("/home/user/x", small, sizeof small));
  EXPECT_STREQ("", small);
  EXPECT_FALSE(Disk_c::GetFileName("/x/longname", small, sizeof small));
  EXPECT_TRUE(Disk_c::GetFileName("/x/short", small, sizeof small));
  EXPECT_STREQ("short", small);
}

TEST(DiskPaths, RebaseTakesWindowsSampleIntoLocalFolder) {
  Disk_c disk;
  // Only the base name of the source is kept, whichever separator it uses. It is joined to the
  // folder with a single slash, even when the folder already ends in one, and the given extension
  // replaces the old one.
  EXPECT_STREQ("/home/u/presets/Kick.Q9X", disk.RebasePath("C:\\Samples\\Kick.wav", "/home/u/presets", "Q9X"));
  EXPECT_STREQ("/home/u/presets/Kick.Q9W", disk.RebasePath("/s/Kick.wav", "/home/u/presets/", "Q9W"));
  EXPECT_EQ(nullptr, disk.RebasePath(nullptr, "/f", "Q9X"));
  EXPECT_EQ(nullptr, disk.RebasePath("/s/k.wav", nullptr, "Q9X"));
  EXPECT_EQ(nullptr, disk.RebasePath("/s/k.wav", "/f", nullptr));
  EXPECT_EQ(nullptr, disk.RebasePath("/s/k.wav", "", "Q9X"));  // would land in the root
  const std::string deep = "/" + std::string(310, 'd');
  // A 311-character folder plus "/kick.Q9X" would be 320 characters, so the call returns null
  // instead of a cut path.
  EXPECT_EQ(nullptr, disk.RebasePath("/s/kick.wav", deep.c_str(), "Q9X"));
}

TEST(DiskPaths, PrependFolderAtTheLengthLimit) {
  char name[kPathSize] = "n.fxp";
  EXPECT_TRUE(Disk_c::PrependFolder("/f", name));
  EXPECT_STREQ("/f/n.fxp", name);
  std::strcpy(name, "n.fxp");
  EXPECT_TRUE(Disk_c::PrependFolder("/f/", name));
  EXPECT_STREQ("/f/n.fxp", name);

  // Folder and name adding up to 317 characters still join (318 with the
  // separator, a path that opens); one more is refused and the name stays.
  const std::string folder = "/" + std::string(299, 'f');
  // The folder is 300 characters, so 300 + 1 + 17 gives the 318 checked below.
  const std::string fits(17, 'n');
  std::strcpy(name, fits.c_str());
  EXPECT_TRUE(Disk_c::PrependFolder(folder.c_str(), name));
  EXPECT_EQ(318u, std::strlen(name));
  const std::string tooLong(18, 'n');
  std::strcpy(name, tooLong.c_str());
  // A 19th character past the limit, 319 in all, is refused, and the name buffer keeps its old
  // text.
  EXPECT_FALSE(Disk_c::PrependFolder(folder.c_str(), name));
  EXPECT_EQ(tooLong, name);

  char small[8] = "abc";
  // "/folder/abc" needs 12 bytes, more than the 8 given, so the call is refused and the name is
  // kept.
  EXPECT_FALSE(Disk_c::PrependFolder("/folder", small, sizeof small));
  EXPECT_STREQ("abc", small);
  char empty[kPathSize] = "";
  // An empty name has nothing to join and is refused.
  EXPECT_FALSE(Disk_c::PrependFolder("/f", empty));
  char relative[kPathSize] = "x";
  EXPECT_FALSE(Disk_c::PrependFolder("", relative));  // no folder: not made "/x"
  EXPECT_STREQ("x", relative);
}

TEST(DiskPaths, PrependFolderToBareNameOnly) {
  char bare[kPathSize] = "x.wav";
  EXPECT_TRUE(Disk_c::PrependFolderToBareName("/s", bare));
  EXPECT_STREQ("/s/x.wav", bare);
  // A backslash, a slash or a drive colon each mark a name as already having a folder. The call
  // then returns false and leaves the name unchanged.
  for (const char* withFolder : {"C:\\S\\x.wav", "sub/x.wav", "C:x.wav"}) {
    char name[kPathSize];
    std::strcpy(name, withFolder);
    EXPECT_FALSE(Disk_c::PrependFolderToBareName("/s", name));
    EXPECT_STREQ(withFolder, name);
  }
}

TEST(DiskPaths, AppendPathPartBuildsBankFolder) {
  char path[kPathSize] = "/data";
  // Each part is added after one slash, so two calls build a two-level folder under "/data".
  EXPECT_TRUE(Disk_c::AppendPathPart(path, "Velmot 3 Banks"));
  EXPECT_TRUE(Disk_c::AppendPathPart(path, "Ambient Sounds"));
  EXPECT_STREQ("/data/Velmot 3 Banks/Ambient Sounds", path);

  char root[kPathSize] = "/";
  // A root path already ends in its separator, so no second slash is added.
  EXPECT_TRUE(Disk_c::AppendPathPart(root, "x"));
  EXPECT_STREQ("/x", root);

  char empty[kPathSize] = "";
  EXPECT_FALSE(Disk_c::AppendPathPart(empty, "x"));
  EXPECT_STREQ("", empty);

  char longPath[kPathSize];
  const std::string base = "/" + std::string(310, 'p');
  std::strcpy(longPath, base.c_str());
  // 311 + 1 + 8 = 320 characters is refused and the path stays as it was. The 6-character part
  // reaches 318 with its slash and is accepted.
  EXPECT_FALSE(Disk_c::AppendPathPart(longPath, "eightchr"));
  EXPECT_EQ(base, longPath);
  EXPECT_TRUE(Disk_c::AppendPathPart(longPath, "sixchr"));  // 311 + 6 = 317
}

TEST(DiskPaths, AbsoluteAndNormalized) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"/x", true}, {"C:\\x", true}, {"c:/x", true}, {"C:x", false}, {"x/y", false}, {"", false}, {"\\x", false},
  };
  // A path is absolute if it starts with a slash or is a drive letter, a colon and either
  // separator. "C:x" and a lone leading backslash are not.
  for (const auto& [path, absolute] : cases) EXPECT_EQ(absolute, Disk_c::IsAbsolutePath(path)) << path;
  EXPECT_FALSE(Disk_c::IsAbsolutePath(nullptr));

  char path[] = "C:\\a\\b/c";
  Disk_c::NormalizeSeparators(path);
  // Every backslash becomes a forward slash, and the drive colon stays.
  EXPECT_STREQ("C:/a/b/c", path);
  EXPECT_EQ('/', Disk_c::GetSeparator());
}

TEST(DiskPaths, CleanPathTable) {
  struct Case {
    const char* input;
    const char* text;
    bool absolute;
  };
  const std::vector<Case> cases = {
      {":a*b/c:d", "ab/cd", false},
      {"C:\\x\\y:z", "C:/x/yz", true},
      {"a?b|c\"d", "abcd", false},
      {":   ", "", false},
      {"a", "a", false},
      {"/x", "/x", true},
      {"/", "/", true},
      {"rel\\x", "rel/x", false},
      {"\\server\\x", "/server/x", true},
  };
  for (const Case& c : cases) {
    const CleanPath clean(c.input);
    EXPECT_STREQ(c.text, clean.GetText()) << c.input;
    EXPECT_EQ(c.absolute, clean.IsAbsolute()) << c.input;
  }
  const std::string tooLong = "/" + std::string(400, 'x');
  // A 401-character input and a null input both give empty text instead of a cut path.
  EXPECT_STREQ("", CleanPath(tooLong.c_str()).GetText());
  EXPECT_STREQ("", CleanPath(nullptr).GetText());
}

TEST(DiskPaths, CopyTextAlwaysTerminates) {
  char buffer[4];
  EXPECT_TRUE(CopyText(buffer, "abc", sizeof buffer));
  EXPECT_STREQ("abc", buffer);
  // Text that does not fit is cut to three characters plus the terminator, and the call returns
  // false. A null source copies as an empty string and returns true.
  EXPECT_FALSE(CopyText(buffer, "abcdef", sizeof buffer));
  EXPECT_STREQ("abc", buffer);
  EXPECT_TRUE(CopyText(buffer, nullptr, sizeof buffer));
  EXPECT_STREQ("", buffer);
}

TEST(DiskPaths, NamesSortFoldedWithStableTies) {
  std::vector<std::string> names = {"b", "A", "a.wav", "B", "a", "A.wav", "c"};
  Disk_c::SortNames(names);
  // Names compare without regard to case. A name that is a prefix of another comes first, and
  // between case variants the upper-case one comes first: "A" before "a", "A.wav" before "a.wav".
  EXPECT_EQ((std::vector<std::string>{"A", "a", "A.wav", "a.wav", "B", "b", "c"}), names);
}

TEST(DiskPaths, ListedExtensionsIgnoreCase) {
  static const char* const kSamples[] = {"aif", "wav", "Q9W", "Q9X", nullptr};
  static const char* const kNone[] = {nullptr};
  // Only the last extension is compared, and without regard to case. A name with no dot has none,
  // a null list accepts every name, and an empty list accepts none.
  EXPECT_TRUE(Disk_c::HasListedExtension(kSamples, "x.WAV"));
  EXPECT_TRUE(Disk_c::HasListedExtension(kSamples, "x.q9w"));
  EXPECT_FALSE(Disk_c::HasListedExtension(kSamples, "x.wav.bak"));
  EXPECT_FALSE(Disk_c::HasListedExtension(kSamples, "wav"));
  EXPECT_TRUE(Disk_c::HasListedExtension(nullptr, "anything"));
  EXPECT_FALSE(Disk_c::HasListedExtension(kNone, "x.wav"));
}

}  // namespace
