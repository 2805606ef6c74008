/*
 * Checks the pure helpers behind the editor's start-up: reading the argument list into files and
 * switches, and deciding whether to hand the files to a running editor. It also checks resolving
 * handed-off names against the sending process's folder, and writing and reading back the text
 * form of a font. The argument parser takes a callback that says whether a path exists. That
 * callback decides whether a word starting with a slash is a switch or a file, so the tests can
 * fix its answer instead of touching the disk.
 */
#include "editor/EditorCommandLine.h"

#include <gtest/gtest.h>

#include "platform/FontText.h"

namespace {
// With every path reported missing, each known word after "/" or "-" is read as a switch.
bool noPathExists(const std::string&) { return false; }
}  // namespace

TEST(EditorCommandLine, ReadsSwitchesAndFilesInOrder) {
  // Switches match without regard to case and may start with "-" or "/". Files keep their order
  // around them, and "-wsp" takes the next argument as the workspace name.
  TEditorCommandLine line =
      ParseEditorArguments({"a.pas", "-MIN", "/wait", "-new", "b.pas", "-wsp", "proj", "c.pas"}, noPathExists);
  EXPECT_EQ(line.Files, (std::vector<std::string>{"a.pas", "b.pas", "c.pas"}));
  EXPECT_TRUE(line.Minimized);
  EXPECT_TRUE(line.Wait);
  EXPECT_TRUE(line.NewInstance);
  EXPECT_TRUE(line.Workspace);
  EXPECT_EQ(line.WorkspaceName, "proj");
  EXPECT_FALSE(line.WorkspaceWasLast);

  // A "-wsp" with nothing after it sets WorkspaceWasLast instead of taking a name.
  EXPECT_TRUE(ParseEditorArguments({"x", "-wsp"}, noPathExists).WorkspaceWasLast);
}

TEST(EditorCommandLine, ASlashParameterThatIsAnExistingPathIsAFile) {
  // "/min" exists as a path, so it is a file rather than the switch. "/etc/x" is no switch, so it
  // is a file too.
  auto exists = [](const std::string& p) { return p == "/min"; };
  TEditorCommandLine line = ParseEditorArguments({"/min", "/wait", "/etc/x"}, exists);
  EXPECT_EQ(line.Files, (std::vector<std::string>{"/min", "/etc/x"}));
  EXPECT_FALSE(line.Minimized);
  EXPECT_TRUE(line.Wait);
}

TEST(EditorCommandLine, HandOffIsWantedOnlyWithFilesAndWithoutNewOrWsp) {
  struct Case {
    std::vector<std::string> args;
    bool wanted;
  } cases[] = {
      {{}, false},
      {{"a.pas"}, true},
      {{"-min", "a.pas"}, true},
      {{"a.pas", "-new"}, false},
      {{"a.pas", "/NEW"}, false},
      {{"a.pas", "-wsp", "w"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(WantsHandOff(c.args), c.wanted) << ::testing::PrintToString(c.args);
}

TEST(EditorCommandLine, HandedOffNamesResolveAgainstTheSendersFolder) {
  EXPECT_EQ(ResolveHandedOffName("src/a.pas", "/tmp"), "/tmp/src/a.pas");
  EXPECT_EQ(ResolveHandedOffName("/abs/b.pas", "/tmp"), "/abs/b.pas");
  // The folder does not exist, so the name is resolved against some other folder, and only its
  // file part is kept.
  std::string fallback = ResolveHandedOffName("c.pas", "/no/such/folder");
  EXPECT_EQ(fallback.rfind("/no/such", 0), std::string::npos) << "an unusable folder is not used";
  EXPECT_EQ(fallback.substr(fallback.size() - 6), "/c.pas");
}

TEST(FontText, FormatsAndReadsBackWithFieldsKeptWhenUnreadable) {
  // The fields are the name, size, 238, the style flags and the colour. The name is quoted with
  // inner quotes doubled. Bold and underline become "bu", and the colour is written as "$ff00".
  TFontSpec font{"Deja \"Mono\"", 11, 238, true, false, true, 0xff00};
  std::string text = FormatFontText(font);
  EXPECT_EQ(text, "\"Deja \"\"Mono\"\"\",11,238,bu,$ff00");
  EXPECT_EQ(ParseFontText(text, TFontSpec{}), font);

  TFontSpec current;
  struct Case {
    const char* text;
    std::string name;
    int size;
    bool bold;
  } cases[] = {
      {"\"\",x,1,,$0", "Courier New", 9, false},          // empty name and bad size keep the current
      {"Mono , 12 , 1 , ib , $0", "Mono", 12, true},      // unquoted fields are trimmed
      {"\"Big\",5000,1,,$0", "Big", kMaxFontSize, false},  // sizes are kept in range
      {"\"Tiny\",-3,1,,$0", "Tiny", kMinFontSize, false},
  };
  for (const auto& c : cases) {
    TFontSpec read = ParseFontText(c.text, current);
    EXPECT_EQ(read.Name, c.name) << c.text;
    EXPECT_EQ(read.Size, c.size) << c.text;
    EXPECT_EQ(read.Bold, c.bold) << c.text;
  }
}
