// The conversions of loading and storing in the window: binary form files
// (a fixture written by the Free Pascal class library), MIME charsets
// checked with iconv and cmp, map addresses, the install path of registry
// files, and the highlighter chosen in the menu or deferred for a large text.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>

#include "files/FormStream.h"
#include "files/SimpleRegIniFile.h"
#include "highlight/CustomHighlighter.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"
#include "tests/viewer/ToolOutput.h"
#include "util/StrUtils.h"
#include "textbuf/TextEditor.h"
#include "view/CustomScrivel.h"
#include "viewer/HexView.h"
#include "viewer/NavigationKind.h"
#include "viewer/UFileViewer.h"

namespace {

struct ViewerLoadFixture : testing::Test {
  // Points XDG_CACHE_HOME at a folder inside the temporary folder, overwriting any value, and
  // erases the viewer's "Default" section before and after each test, so stored settings neither
  // leak in nor leak out.
  ViewerLoadFixture() : cache(dir / "cache") {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    TSimpleRegIniFile(kViewerRegistryKey).EraseSection("Default");
  }
  ~ViewerLoadFixture() override {
    ::unsetenv("XDG_CACHE_HOME");
    TSimpleRegIniFile(kViewerRegistryKey).EraseSection("Default");
  }

  // Converts the QString window title for comparisons with std::string.
  std::string title(const TFViewer& viewer) const { return FromQString(viewer.windowTitle()); }
  // Writes the form bytes as Demo.dfm in the test folder and answers its name.
  std::string writeForm(const std::string& form) const {
    const std::string file = dir / "Demo.dfm";
    WriteTestFile(file, form);
    return file;
  }

  QApplication& app = EnsureQtApp();
  TTempDir dir;
  std::string cache;
  TRecordingMessageSink sink;
  TScopedMessageSink scoped{sink};
};

// Reads the binary form fixture from the folder given at build time by QUILL_FIXTURES_DIR.
std::string formFixture() { return ReadTestFile(std::string(QUILL_FIXTURES_DIR) + "/files/forms/components.dfm"); }

std::string highlighterOf(TCustomScrivel* view) {
  return view && view->Highlighter() ? view->Highlighter()->HighlighterName() : std::string("(none)");
}

TEST_F(ViewerLoadFixture, ABinaryFormShowsAsTextAndStoresBackAsBinary) {
  const std::string original = formFixture();
  const std::string file = writeForm(original);
  TFViewer viewer;
  ASSERT_TRUE(viewer.LoadFile(file));
  // The cfBinaryForm flag and the title suffix both show that the form was converted to text on
  // load.
  EXPECT_EQ(viewer.ConvertedFlags() & cfBinaryForm, cfBinaryForm);
  EXPECT_NE(title(viewer).find(" [Converted to text]"), std::string::npos) << title(viewer);
  EXPECT_EQ(viewer.ShownText().rfind("object ", 0), 0u) << viewer.ShownText().substr(0, 40);
  // The converted text starts with "object " and is navigated as a form.
  EXPECT_EQ(viewer.NavigationKind(), nkForm);

  // Stored unchanged, the file is the same bytes; an edited text becomes the
  // binary form of that text, with the class name in the header.
  ASSERT_TRUE(viewer.StoreFile());
  // Storing without edits leaves the file byte-identical to the original.
  EXPECT_TRUE(ReadTestFile(file) == original);
  viewer.SetEditMode(true);
  std::string text = viewer.ShownText();
  // The new property line goes right after the first line, the "object" header.
  const size_t eol = text.find("\r\n");
  text.insert(eol + 2, "  Tag = 17\r\n");
  viewer.Editor()->SetText(text);
  ASSERT_TRUE(viewer.StoreFile());
  const std::string stored = ReadTestFile(file);
  // The stored file starts with a resource header, and converting it from the "TPF0" signature on
  // must give back the edited text exactly.
  ASSERT_TRUE(HasFormResourceHeader(stored));
  EXPECT_EQ(FormBinaryToText(std::string_view(stored).substr(stored.find("TPF0"))), text);

  // The Hex presentation shows the file's bytes, not the text.
  viewer.SetEditMode(false);
  viewer.SetViewMode(vmHex);
  // Hex shows the stored bytes, not the converted text.
  EXPECT_TRUE(viewer.ShownText() == stored);
}

TEST_F(ViewerLoadFixture, AFormTextThatNoLongerParsesIsNotStoredIntoTheBinaryFile) {
  const std::string original = formFixture();
  const std::string file = writeForm(original);
  TFViewer viewer;
  ASSERT_TRUE(viewer.LoadFile(file));
  viewer.SetEditMode(true);
  // The last "end" gone: the objects no longer close.
  viewer.Editor()->SetText(viewer.ShownText().substr(0, viewer.ShownText().rfind("end")));
  // StoreFile answers false, the file keeps its original bytes, and a message explains the
  // failure.
  EXPECT_FALSE(viewer.StoreFile());
  EXPECT_TRUE(ReadTestFile(file) == original);
  ASSERT_FALSE(sink.Texts().empty());
}

TEST_F(ViewerLoadFixture, TheAutomaticConversionBitsDecideAboutForms) {
  const std::string original = formFixture();
  const std::string file = writeForm(original);
  // Bit 32 off: the converted text is stored as text.
  {
    TFViewer viewer;
    // With acStoreBinaryForm and acAskStoreConverted cleared, the converted text is written as
    // text without a question.
    viewer.SetAutoCvt(acAll & ~(acStoreBinaryForm | acAskStoreConverted));
    ASSERT_TRUE(viewer.LoadFile(file));
    const std::string text = viewer.ShownText();
    ASSERT_TRUE(viewer.StoreFile());
    EXPECT_EQ(ReadTestFile(file), text);
  }
  // Bit 2 off: the form is shown as its bytes.
  WriteTestFile(file, original);
  TFViewer viewer;
  // With acBinaryForm cleared, nothing is converted: ConvertedFlags is 0 and the raw bytes are
  // shown.
  viewer.SetAutoCvt(acAll & ~acBinaryForm);
  ASSERT_TRUE(viewer.LoadFile(file));
  EXPECT_EQ(viewer.ConvertedFlags(), 0u);
  EXPECT_TRUE(viewer.ShownText() == original);
  // Switched on again, the shown file is loaded again and converted.
  viewer.SetAutoCvt(acAll);
  EXPECT_EQ(viewer.ConvertedFlags() & cfBinaryForm, cfBinaryForm);
}

TEST_F(ViewerLoadFixture, ACharsetFileIsShownInTheCodePageAndStoredBackInItsCharset) {
  if (!ToolAvailable("iconv") || !ToolAvailable("cmp")) GTEST_SKIP() << "iconv or cmp is missing";
  const std::string utf8 = dir / "text.utf8";
  WriteTestFile(utf8, "\xc5\xbdlu\xc5\xa5ou\xc4\x8dk\xc3\xbd k\xc5\xaf\xc5\x88\n");  // Czech, in code page 1250
  const std::string file = dir / "text.txt";
  // iconv writes the UTF-8 sample as ISO-8859-2 for the file; the shown text must equal the same
  // sample converted to CP1250, and RawText must stay the file's bytes.
  ASSERT_EQ(std::system(("iconv -f UTF-8 -t ISO-8859-2 '" + utf8 + "' > '" + file + "'").c_str()), 0);
  TFViewer viewer;
  TViewerOptions options;
  options.FileName = file;
  options.Charset = "ISO-8859-2";
  options.AutoRefresh = false;
  viewer.Start(options);
  EXPECT_EQ(viewer.ConvertedFlags() & cfCharset, cfCharset);
  EXPECT_EQ(viewer.ShownText(), ToolOutput("iconv -f UTF-8 -t CP1250 '" + utf8 + "'"));
  EXPECT_TRUE(viewer.RawText() == ReadTestFile(file));

  // Clearing acAskStoreConverted lets StoreFile write the converted text without asking.
  viewer.SetAutoCvt(acAll & ~acAskStoreConverted);
  viewer.SetEditMode(true);
  viewer.Editor()->SetText(viewer.ShownText() + "\x8a\x9a\n");  // Š š
  ASSERT_TRUE(viewer.StoreFile());
  // The expected file is built the same way, the sample plus the two added characters converted by
  // iconv; cmp -s exits with 0 only for identical bytes.
  WriteTestFile(utf8, "\xc5\xbdlu\xc5\xa5ou\xc4\x8dk\xc3\xbd k\xc5\xaf\xc5\x88\n\xc5\xa0\xc5\xa1\n");
  const std::string expected = dir / "expected";
  ASSERT_EQ(std::system(("iconv -f UTF-8 -t ISO-8859-2 '" + utf8 + "' > '" + expected + "'").c_str()), 0);
  EXPECT_EQ(std::system(("cmp -s '" + file + "' '" + expected + "'").c_str()), 0);
}

TEST_F(ViewerLoadFixture, CharactersACharsetLoadLostAreAskedAboutBeforeStoring) {
  const std::string file = dir / "greek.txt";
  const std::string bytes = "alpha \xce\xb1 beta \xce\xb2\n";  // UTF-8; no Greek in code page 1250
  WriteTestFile(file, bytes);
  TFViewer viewer;
  TViewerOptions options;
  options.FileName = file;
  options.Charset = "utf-8";
  options.AutoRefresh = false;
  viewer.Start(options);
  // The two Greek letters have no place in the shown code page and appear as '?'.
  EXPECT_EQ(viewer.ShownText(), "alpha ? beta ?\n");
  viewer.SetAutoCvt(acAll & ~acAskStoreConverted);
  // The queued No declines storing the lossy text: StoreFile answers false, the file keeps its
  // bytes, and the last message gives the count of 2 lost characters.
  sink.QueueAnswer(mrNo);
  EXPECT_FALSE(viewer.StoreFile());
  EXPECT_TRUE(ReadTestFile(file) == bytes);
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_NE(sink.Texts().back().find("2 characters"), std::string::npos) << sink.Texts().back();
}

TEST_F(ViewerLoadFixture, MapAddressesAreRewrittenWhileConvertMapAddressIsOn) {
  const std::string map =
      " Start         Length     Name                   Class\n"
      " 0001:00000000 0000F2D4H .text                   CODE\n"
      " 0002:00000010 00000200H .data                   DATA\n";
  const std::string file = dir / "prog.map";
  WriteTestFile(file, map);
  TFViewer viewer;
  TViewerOptions options;
  options.FileName = file;
  options.MapConvert = true;
  options.AutoRefresh = false;
  viewer.Start(options);
  EXPECT_EQ(viewer.NavigationKind(), nkMap);
  // Without a program file beside the map: code base 0x401000, no data base.
  EXPECT_EQ(viewer.ShownText(),
            " Start         Length     Name                   Class\n"
            "      00401000 0000F2D4H .text                   CODE\n"
            " 0002:00000010 00000200H .data                   DATA\n");
  // Only the shown text is rewritten; the file on disk stays as written.
  EXPECT_EQ(ReadTestFile(file), map);
  // Turning MapConvert off shows the original addresses again.
  viewer.SetMapConvert(false);
  EXPECT_EQ(viewer.ShownText(), map);
}

TEST_F(ViewerLoadFixture, InstpatchRewritesARegistryFileAtOnceAndStopsFollowingIt) {
  const std::string reg = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Orvel]\r\n"
                          "\"Path\"=\"C:\\\\Program Files\\\\Quillon\\\\quillpad.exe\"\r\n";
  const std::string file = dir / "setup.reg";
  WriteTestFile(file, reg);
  const std::string other = dir / "setup.txt";
  WriteTestFile(other, reg);
  // The folder part of the quoted path is replaced by the application's folder, keeping the
  // escaped separator before the file name.
  const std::string folder = FromQString(QCoreApplication::applicationDirPath());
  TViewerOptions options;
  options.InstPatch = true;
  options.AutoRefresh = true;
  options.FileName = file;
  TFViewer viewer;
  viewer.Start(options);
  const std::string patched = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Orvel]\r\n\"Path\"=\"" + folder +
                              "\\\\quillpad.exe\"\r\n";
  EXPECT_EQ(ReadTestFile(file), patched);
  // The patch is written to disk at once; the viewer then turns AutoRefresh off and enters edit
  // mode.
  EXPECT_FALSE(viewer.AutoRefresh());
  EXPECT_TRUE(viewer.EditMode());
  // Only a ".reg" file is patched.
  options.FileName = other;
  TFViewer second;
  second.Start(options);
  EXPECT_EQ(ReadTestFile(other), reg);
  EXPECT_FALSE(second.EditMode());
}

TEST_F(ViewerLoadFixture, TheHighlighterMenuChoiceStaysAcrossReloads) {
  const std::vector<std::string> names = TFViewer::HighlighterMenuNames();
  // The menu offers at least two highlighters, sorted by AnsiCmp.
  ASSERT_GE(names.size(), 2u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                             [](const std::string& a, const std::string& b) { return AnsiCmp(a, b) < 0; }));
  const std::string file = dir / "main.c";
  WriteTestFile(file, "int main(void) { return 0; }\n");
  TFViewer viewer;
  ASSERT_TRUE(viewer.LoadFile(file));
  EXPECT_EQ(highlighterOf(viewer.CurrentView()), "C");
  // A menu choice overrides detection and survives both Refresh and the switch to the editor.
  viewer.SetMenuHighlighter("Pascal");
  EXPECT_EQ(highlighterOf(viewer.CurrentView()), "Pascal");
  viewer.Refresh();
  EXPECT_EQ(highlighterOf(viewer.CurrentView()), "Pascal");
  viewer.SetEditMode(true);
  EXPECT_EQ(highlighterOf(viewer.Editor()), "Pascal");
}

TEST_F(ViewerLoadFixture, ALargeTextIsPaintedFirstAndHighlightedAfter) {
  std::string text = "unit Big;\ninterface\nimplementation\n";
  // Adds blocks until the text exceeds kDeferHighlightSize, the size above which highlighting is
  // deferred.
  const std::string block = "procedure P; begin { comment } end;\n";
  while (static_cast<int64_t>(text.size()) <= kDeferHighlightSize) text += block;
  const std::string file = dir / "Big.pas";
  WriteTestFile(file, text);
  TFViewer viewer;
  ASSERT_TRUE(viewer.LoadFile(file));
  // Right after loading, no highlighter is attached yet.
  EXPECT_EQ(highlighterOf(viewer.CurrentView()), "(none)");
  viewer.show();
  // The view is shown and painted once; the highlighter is then expected within at most 20 rounds
  // of event processing.
  viewer.CurrentView()->viewport()->repaint();
  // The highlighter comes with the events after that paint.
  for (int i = 0; i < 20 && !viewer.CurrentView()->Highlighter(); ++i) QCoreApplication::processEvents();
  EXPECT_EQ(highlighterOf(viewer.CurrentView()), "Pascal");
}

}  // namespace
