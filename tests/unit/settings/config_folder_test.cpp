// Which folder holds the utility's files: the one beside the program when the
// user can write it and it is not installed, else the user's own one, made
// private and given a copy of the installed define.ecf, or a refusal that says why.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/config_folder.h"
#include "support/read_only_folder.h"

namespace quorix {
namespace {

namespace fs = std::filesystem;

// Builds a small tree per test: opt/bin stands for the program's folder, home/.config for the
// user's configuration home and etc for the system copy. The define.ecf files hold different
// words, so reading the chosen one tells where it was copied from.
class ConfigFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorix-cfgdir-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so root_ can be taken from pattern only after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(bin());
    fs::create_directories(root_ / "etc");
    Write(root_ / "etc" / "define.ecf", "system");
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path bin() const { return root_ / "opt" / "bin"; }
  fs::path home() const { return root_ / "home" / ".config"; }
  fs::path own() const { return home() / "quorix" / "cfg"; }
  // The roots are absolute, so the tree's own opt folder does not count as installed unless a test
  // adds it.
  ConfigPlaces Places() const {
    return {.exeFolder = bin().string(),
            .userConfigHome = home().string(),
            .systemEcf = (root_ / "etc" / "define.ecf").string(),
            .installRoots = {"/usr", "/opt"}};
  }
  std::string Choose() const {
    ConfigFolderChoice choice = ChooseConfigFolder(Places());
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(choice.use, FolderUse::Ok) << choice.problem;
    return choice.folder;
  }
  static void Write(const fs::path& p, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next step reads it.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static unsigned Mode(const fs::path& p) {
    struct stat st {};
    // Keeps the set-id and sticky bits besides the permissions, so a comparison with 0700 also
    // excludes those. A missing path gives 0.
    return stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

  fs::path root_;
};

// The missing home folder shows that the user's folders are not prepared in advance when the one
// beside the program will do.
TEST_F(ConfigFolderTest, AWritableFolderBesideTheProgramIsUsedAndNothingElseMade) {
  fs::create_directories(bin() / "cfg");
  EXPECT_EQ(Choose(), (bin() / "cfg").string());
  EXPECT_FALSE(fs::exists(root_ / "home"));
}

TEST_F(ConfigFolderTest, AnUnwritableInstallGetsAPrivateUserFolderSeededFromBesideIt) {
  fs::create_directories(bin() / "cfg");
  Write(bin() / "cfg" / "define.ecf", "installed");
  // Held until the test ends, so both calls to Choose meet the same unwritable install.
  test::ScopedReadOnlyFolder readOnly(bin());
  ASSERT_TRUE(readOnly.ok());

  EXPECT_EQ(Choose(), own().string());
  EXPECT_EQ(Read(own() / "define.ecf"), "installed");
  // Every folder made on the way is the user's alone.
  for (const fs::path& p : {home(), home() / "quorix", own()}) EXPECT_EQ(Mode(p), 0700u) << p;
  // The copy must leave its source as it was.
  EXPECT_EQ(Read(bin() / "cfg" / "define.ecf"), "installed");
  EXPECT_EQ(fs::directory_iterator(bin() / "cfg")->path().filename(), "define.ecf");

  // A later start keeps the user's own define.ecf, whatever the installed one says.
  Write(own() / "define.ecf", "changed by the user");
  EXPECT_EQ(Choose(), own().string());
  EXPECT_EQ(Read(own() / "define.ecf"), "changed by the user");
}

// The program's folder is writable here but has no cfg in it. That folder must not be created; the
// user's one is used and seeded from etc.
TEST_F(ConfigFolderTest, NoFolderBesideTheProgramSeedsFromTheSystemCopy) {
  EXPECT_EQ(Choose(), own().string());
  EXPECT_EQ(Read(own() / "define.ecf"), "system");
  EXPECT_FALSE(fs::exists(bin() / "cfg"));
}

TEST_F(ConfigFolderTest, AnInstalledProgramNeverWritesBesideItselfEvenWhenItCould) {
  // As root runs the package's program: its cfg folder is writable.
  fs::create_directories(bin() / "cfg");
  Write(bin() / "cfg" / "define.ecf", "installed");
  ConfigPlaces places = Places();
  // This alone makes the difference: with the default roots the same writable cfg folder would be
  // chosen, as in the first test. The copy beside the program still comes before the one in etc as
  // the seed.
  places.installRoots = {(root_ / "opt").string()};
  ConfigFolderChoice choice = ChooseConfigFolder(places);
  EXPECT_EQ(choice.use, FolderUse::Ok);
  EXPECT_EQ(choice.folder, own().string());
  EXPECT_EQ(Read(own() / "define.ecf"), "installed");
  EXPECT_EQ(fs::directory_iterator(bin() / "cfg")->path().filename(), "define.ecf");
}

// A root matches by whole path components, so "/optional/bin" is not under "/opt" though the
// strings share a prefix. The root itself counts as installed.
TEST_F(ConfigFolderTest, InstallRootsAreWholeFoldersAndLinksAreFollowed) {
  fs::create_directories(root_ / "opt" / "quorix" / "bin");
  // link/bin resolves to opt/quorix/bin, which lies under the third root; compared by its spelling
  // alone it would not match.
  fs::create_directory_symlink(root_ / "opt" / "quorix", root_ / "link");
  const std::vector<std::string> roots = {"/usr", "/opt", (root_ / "opt").string()};
  const struct {
    std::string folder;
    bool installed;
  } cases[] = {
      {"/opt/quorix/bin", true},
      {"/usr/local/bin", true},
      {"/opt", true},
      {"/optional/bin", false},
      {"/home/user/src/quorix/build/bin", false},
      {(root_ / "link" / "bin").string(), true},
      {(root_ / "home").string(), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsUnderInstallRoot(c.folder, roots), c.installed) << c.folder;
}

// The cases run in sequence on one tree, and each permission or owner change is undone before the
// next so that a refusal has a single cause.
TEST_F(ConfigFolderTest, AnUnusableUserFolderIsSaidAndTheInstalledOneNeverReplacesIt) {
  fs::create_directories(bin() / "cfg");
  Write(bin() / "cfg" / "define.ecf", "installed");
  test::ScopedReadOnlyFolder readOnlyInstall(bin());
  ASSERT_TRUE(readOnlyInstall.ok());
  // A regular file where a folder is expected makes every path below it fail with "Not a
  // directory", the system text the message ends in.
  Write(root_ / "a-file", "");
  const std::string inFile = (root_ / "a-file" / "quorix" / "cfg").string();
  struct Case {
    const char* what;
    std::string home;
    FolderUse use;
    std::string problem;
  };
  const Case cases[] = {
      {"a configuration home naming a file", (root_ / "a-file").string(), FolderUse::Refused,
       "Cannot use the settings folder " + inFile + ": Not a directory."},
      {"no configuration home", "", FolderUse::Refused,
       "Cannot find a settings folder of this user: neither XDG_CONFIG_HOME nor HOME names one."},
  };
  for (const Case& c : cases) {
    ConfigPlaces places = Places();
    places.userConfigHome = c.home;
    ConfigFolderChoice choice = ChooseConfigFolder(places);
    EXPECT_EQ(choice.use, c.use) << c.what;
    EXPECT_EQ(choice.problem, c.problem) << c.what;
    // Even a refusal must not name the install's folder, or a caller might fall back to it.
    EXPECT_NE(choice.folder, (bin() / "cfg").string()) << c.what;
  }

  // The user's folder made, then made writable by others or read-only.
  ASSERT_EQ(Choose(), own().string());
  // Group write access is enough for a refusal, although the owner is still the right one.
  fs::permissions(own(), fs::perms::owner_all | fs::perms::group_all);
  ConfigFolderChoice shared = ChooseConfigFolder(Places());
  EXPECT_EQ(shared.use, FolderUse::Refused);
  EXPECT_EQ(shared.problem,
            "Cannot use the settings folder " + own().string() + ": other users can write to it.");
  fs::permissions(own(), fs::perms::owner_all);
  // Giving a folder to another user needs root, so other users skip this part. Ownership returns
  // to 0 afterwards for the read-only case.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(own().c_str(), 65534, 65534), 0);
    ConfigFolderChoice theirs = ChooseConfigFolder(Places());
    EXPECT_EQ(theirs.use, FolderUse::Refused);
    EXPECT_EQ(theirs.problem,
              "Cannot use the settings folder " + own().string() + ": it belongs to another user.");
    ASSERT_EQ(chown(own().c_str(), 0, 0), 0);
  }
  // Without the file, the next choice would normally seed it again; the check after the block
  // shows that a read-only folder stays without one.
  fs::remove(own() / "define.ecf");
  {
    test::ScopedReadOnlyFolder readOnlyOwn(own());
    ASSERT_TRUE(readOnlyOwn.ok());
    ConfigFolderChoice readOnly = ChooseConfigFolder(Places());
    // Read-only is milder than refused: the folder is still returned and usable for reading,
    // together with a warning about saving.
    EXPECT_EQ(readOnly.use, FolderUse::ReadOnly);
    EXPECT_EQ(readOnly.folder, own().string());
    EXPECT_EQ(readOnly.problem, "The settings folder " + own().string() +
                                    " is read-only: changes to the settings and the Monitor "
                                    "List cannot be saved.");
  }
  EXPECT_FALSE(fs::exists(own() / "define.ecf"));
}

// No cfg folder exists beside the program either, so there is nothing to copy. That is no failure:
// the folder is made and stays empty.
TEST_F(ConfigFolderTest, NoInstalledDefineEcfAnywhereLeavesTheUserFolderWithoutOne) {
  fs::remove(root_ / "etc" / "define.ecf");
  EXPECT_EQ(Choose(), own().string());
  EXPECT_TRUE(fs::is_empty(own()));
}

}  // namespace
}  // namespace quorix
