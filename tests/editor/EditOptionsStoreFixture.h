#pragma once
// A settings folder of its own for each test: ORVEL_CONFIG_HOME points at a
// temporary folder and the user's registry root at its "user.reg", so the
// text the editor stores can be read back as the user would find it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>

#include "files/SimpleRegIniFile.h"
#include "platform/Registry.h"
#include "tests/common/TestFiles.h"

class EditOptionsStoreFixture : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("ORVEL_CONFIG_HOME");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    ::setenv("ORVEL_CONFIG_HOME", dir_.Path().c_str(), 1);
    SetRegistryRootFile(TRegRootKey::CurrentUser, UserConfigDir() + "/user.reg", false);
    TSimpleRegIniFile::SetKeyCloseTimerHook(nullptr);
  }
  void TearDown() override {
    TSimpleRegIniFile::CloseSectionKeys();
    if (hadOld_) ::setenv("ORVEL_CONFIG_HOME", old_.c_str(), 1);
    else ::unsetenv("ORVEL_CONFIG_HOME");
  }

  std::string SettingsFile() const { return dir_ / "user.reg"; }
  std::string SettingsText() const { return ReadTestFile(SettingsFile()); }
  // Replaces the settings file with these key and value lines.
  void WriteSettings(const std::string& lines) {
    WriteTestFile(SettingsFile(), "orvel-registry 1\n" + lines);
    SetRegistryRootFile(TRegRootKey::CurrentUser, SettingsFile(), false);
  }
  // The value lines of a section of the editor's key as the file holds
  // them, "" when the section is missing.
  std::string SectionText(const std::string& section) const {
    std::istringstream in(SettingsText());
    const std::string header = "[Software\\Orvel\\Quillon2\\" + section + "]";
    std::string line, out;
    bool inside = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '[') {
        inside = line == header;
        continue;
      }
      if (inside && !line.empty()) out += line + "\n";
    }
    return out;
  }
  bool SectionPresent(const std::string& section) const {
    return SettingsText().find("[Software\\Orvel\\Quillon2\\" + section + "]") != std::string::npos;
  }

  TTempDir dir_{"quill-editopts"};

private:
  bool hadOld_ = false;
  std::string old_;
};
