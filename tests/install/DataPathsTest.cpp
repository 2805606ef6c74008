// Where a program finds the data the suite ships: every layout a program may
// sit in, and the prefix this build's install rules filled.
#include "platform/DataPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TestFiles.h"

namespace fs = std::filesystem;

namespace {

const std::string kSourceData = std::string(QUILL_SOURCE_DIR) + "/data";

std::string makeFolder(const TTempDir& root, const std::string& relative) {
  fs::create_directories(root.Path() / relative);
  return root / relative;
}

}  // namespace

TEST(DataPathsTest, EachProgramLayoutFindsItsDataFolder) {
  struct Case {
    std::string program;                   // the program's folder below a temporary root
    std::vector<std::string> dataFolders;  // the folders that exist there
    std::string expected;                  // "" for the source tree's data folder
  };
  const Case cases[] = {
      {"usr/bin", {"usr/share/quill"}, "usr/share/quill"},
      {"usr/libexec/quill", {"usr/share/quill"}, "usr/share/quill"},
      {"home/a user/bin", {"home/a user/share/quill"}, "home/a user/share/quill"},
      // A folder named "quill" is the helper folder only below "libexec".
      {"opt/quill", {"opt/share/quill"}, "opt/share/quill"},
      // An installed prefix wins over a data folder beside the program.
      {"usr/bin", {"usr/bin/data", "usr/share/quill"}, "usr/share/quill"},
      {"unpacked", {"unpacked/data"}, "unpacked/data"},
      // Only the program's own prefix counts: a program in /usr/local/bin
      // never reads the data another install left in /usr/share.
      {"usr/local/bin", {"usr/share/quill"}, ""},
      {"usr/libexec/other", {"usr/share/quill"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    TTempDir root("quill-datapaths");
    const std::string program = makeFolder(root, c.program);
    for (const std::string& folder : c.dataFolders) makeFolder(root, folder);
    EXPECT_EQ(ShippedDataFolderFor(program), c.expected.empty() ? kSourceData : root / c.expected);
  }
}

// The prefix the install test filled: the programs there find the data the
// install rules put there, from bin and from the helper folder alike.
TEST(DataPathsTest, InstalledProgramsFindTheInstalledData) {
  const char* prefixVariable = std::getenv("QUILL_INSTALLED_PREFIX");
  if (!prefixVariable) GTEST_SKIP() << "QUILL_INSTALLED_PREFIX names no installed prefix";
  const fs::path prefix = fs::canonical(prefixVariable);
  const std::string data = (prefix / "share/quill").string();
  EXPECT_EQ(ShippedDataFolderFor((prefix / "bin").string()), data);
  EXPECT_EQ(ShippedDataFolderFor((prefix / kInstalledHelperFolder).string()), data);
  for (const char* shipped : {"QuillHighlight.cfg", "QuillConvert.cfg", "machine.reg", "classes.reg", "convert/cp1252.load"})
    EXPECT_TRUE(fs::is_regular_file(fs::path(data) / shipped)) << shipped;
  EXPECT_FALSE(fs::exists(fs::path(data) / "convert/make_tables.py"));
  EXPECT_FALSE(fs::exists(fs::path(data) / "desktop"));
}
