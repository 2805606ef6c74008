// The editor frame built offscreen under a recording host: its commands as
// text, caret and selection before and after, its requests, keys and menus.
//
// Notation of a text state: "|" is the caret without a selection; the
// selection runs from S to E with the caret at E.
#include "editor/UEditFrame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>

#include <functional>
#include <map>
#include <regex>

#include "platform/MessageDialogs.h"
#include "tests/common/QtTestApp.h"
#include "tests/editor/EditOptionsStoreFixture.h"
#include "textbuf/TextEditor.h"

// S and E are one-byte markers; set() compares each character with their first byte, so a text
// under test cannot itself contain these bytes.
#define S "\xAB"
#define E "\xBB"

namespace {

// A host that records, in order, each request code the frame sends, and answers from callbacks
// that the test sets for each code.
class TRecordingHost : public QWidget, public TFrameHost {
public:
  // Every call is appended to requests before the answer is looked up, so counts include requests
  // nobody answered. A code with no entry in answers gets 0.
  intptr_t FrameRequest(TFrameRequest code, TEditFrame* frame) override {
    requests.push_back(code);
    auto it = answers.find(code);
    return it == answers.end() ? 0 : it->second(*frame);
  }
  // Counts the code among the requests sent since the last set(), which clears the list.
  int count(TFrameRequest code) const { return static_cast<int>(std::count(requests.begin(), requests.end(), code)); }

  std::vector<TFrameRequest> requests;
  // Tests install callbacks here for each request code. The callback receives the frame that
  // asked, which IncrementalSearchKeys uses to read the search text.
  std::map<TFrameRequest, std::function<intptr_t(TEditFrame&)>> answers;
};

class EditFrame : public EditOptionsStoreFixture {
protected:
  // The Qt application must exist before any widget is built, so EnsureQtApp comes before the host
  // and the frame. The frame is built with the host as its argument, and editor caches the frame's
  // own editor for the helpers below.
  void SetUp() override {
    EditOptionsStoreFixture::SetUp();
    EnsureQtApp();
    host = std::make_unique<TRecordingHost>();
    host->resize(640, 480);
    frame = new TEditFrame(host.get());
    frame->resize(640, 480);
    editor = frame->Editor();
    sink = std::make_unique<TRecordingMessageSink>();
    // While scopedSink lives, messages from the frame go to sink;
    // GotoPositionOutOfRangeNamesTheNumbers reads them back.
    scopedSink = std::make_unique<TScopedMessageSink>(*sink);
  }
  void TearDown() override {
    scopedSink.reset();
    host.reset();
    EditOptionsStoreFixture::TearDown();
  }

  // Sets the text and the caret or selection from the notation.
  void set(std::string state) {
    // -1 means that marker was absent. Example: "x" S "ab" E "y" gives text "xaby", selStart 1 and
    // selEnd 3.
    int64_t caret = -1, selStart = -1, selEnd = -1;
    std::string text;
    for (char c : state) {
      if (c == '|') caret = static_cast<int64_t>(text.size());
      else if (c == S[0]) selStart = static_cast<int64_t>(text.size());
      else if (c == E[0]) selEnd = static_cast<int64_t>(text.size());
      else text += c;
    }
    frame->LoadText(text);
    if (selStart >= 0) {
      // SetSelection takes the length first, then the start. In the example that is length 2 from
      // offset 1, and the caret is then put at 3, the E end.
      editor->SetSelection(selEnd - selStart, selStart);
      editor->SetCaretPos(selEnd);
    } else {
      // With no marker at all, the caret goes to offset 0.
      editor->SetCaretAndClearSel(std::max<int64_t>(caret, 0));
    }
    // Requests caused by loading and placing the caret are dropped, so each test counts only what
    // its own steps send.
    host->requests.clear();
  }
  // The state in the notation.
  std::string state() {
    std::string text;
    editor->GetAllText(text);
    // When the selection is non-empty the caret is not read; the notation puts it at E.
    const int64_t start = editor->SelStart(), length = editor->SelLength();
    if (length == 0) return text.insert(static_cast<size_t>(editor->CaretPos()), "|");
    // E goes in first, at the later offset, so the start offset is still right when S is inserted.
    // "xaby" with start 1 and length 2 becomes "xab" E "y", then "x" S "ab" E "y".
    text.insert(static_cast<size_t>(start + length), E);
    return text.insert(static_cast<size_t>(start), S);
  }
  void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    // Only a key press is sent, with no release. sendEvent delivers it synchronously to the editor
    // widget, so whatever the frame does with it is finished when key() returns.
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QApplication::sendEvent(editor, &press);
  }

  std::unique_ptr<TRecordingHost> host;
  TEditFrame* frame = nullptr;
  TTextEditor* editor = nullptr;
  std::unique_ptr<TRecordingMessageSink> sink;
  std::unique_ptr<TScopedMessageSink> scopedSink;
};

// One row of the command table: name labels a failure, before and after are states in the
// notation, and command acts on the frame between them.
struct TCommandCase {
  const char* name;
  std::string before;
  std::function<void(TEditFrame&)> command;
  std::string after;
};

}  // namespace

TEST_F(EditFrame, CommandsOnTextCaretAndSelection) {
  // Rows worth tracing: WrapWithBrackets and WrapWithHtml pick their wrap by number. Duplicating
  // the last line of an LF file first adds the file's "\n", then selects the copy.
  // GotoLine(INT64_MAX) lands at the start of the last line. A lone completion candidate is
  // inserted at once. Repeated SelectInBrace widens from the contents to the brackets, then to the
  // next enclosing contents.
  const TCommandCase cases[] = {
      {"delete line", "ab\ncd|e\nfg", [](TEditFrame& f) { f.DeleteLine(); }, "ab\n|fg"},
      {"delete to line end", "ab|cd\nef", [](TEditFrame& f) { f.DeleteToLineEnd(); }, "ab|\nef"},
      {"delete to word end", "x |foo bar", [](TEditFrame& f) { f.DeleteToWordEnd(); }, "x | bar"},
      {"indent", S "a\nb" E "\nc", [](TEditFrame& f) { f.IndentSelection(2); }, S "  a\n  b" E "\nc"},
      {"unindent", "    a|\nb", [](TEditFrame& f) { f.IndentSelection(-2); }, "  a|\nb"},
      {"(Sel)", "x" S "ab" E "y", [](TEditFrame& f) { f.WrapWithBrackets(1); }, "x(ab)|y"},
      {"(Sel) empty", "x|y", [](TEditFrame& f) { f.WrapWithBrackets(1); }, "x(|)y"},
      {"</Sel>", S "b" E, [](TEditFrame& f) { f.WrapWithBrackets(7); }, "</|b>"},
      {"<a href>", S "x" E, [](TEditFrame& f) { f.WrapWithHtml(4); }, "<a href=\"|\">x</a>"},
      {"<b>", "a" S "x" E, [](TEditFrame& f) { f.WrapWithHtml(1); }, "a<b>|x</b>"},
      {"<!-- --> empty", "a|b", [](TEditFrame& f) { f.WrapWithHtml(6); }, "a<!-- | -->b"},
      {"asked tag", S "x" E, [](TEditFrame& f) { f.WrapWithHtmlTag("table border=1"); },
       "<table border=1>|x</table>"},
      {"asked tag with caret mark", S "x" E, [](TEditFrame& f) { f.WrapWithHtmlTag("a href=\"|\""); },
       "<a href=\"|\">x</a>"},
      {"entity <", "a" S "<" E "b", [](TEditFrame& f) { f.HtmlEntity(); }, "a&lt;|b"},
      {"entity blanks", "a" S "  " E "b", [](TEditFrame& f) { f.HtmlEntity(); }, "a&nbsp;&nbsp;|b"},
      {"entity without selection", "a|b", [](TEditFrame& f) { f.HtmlEntity(); }, "a&|;b"},
      {"toggle case", "x" S "aB1" E, [](TEditFrame& f) { f.ChangeCase(TEditFrame::ccToggle); }, "x" S "Ab1" E},
      {"upper case", S "\xE8" "ab" E, [](TEditFrame& f) { f.ChangeCase(TEditFrame::ccUpper); }, S "\xC8" "AB" E},
      {"lower case", S "AbC" E "D", [](TEditFrame& f) { f.ChangeCase(TEditFrame::ccLower); }, S "abc" E "D"},
      {"case without selection", "a|b", [](TEditFrame& f) { f.ChangeCase(TEditFrame::ccUpper); }, "a|b"},
      {"dup line", "a|b\r\ncd", [](TEditFrame& f) { f.DuplicateLines(); }, "ab\r\n" S "ab\r\n" E "cd"},
      {"dup lines of a selection", S "a\nb" E "\nc", [](TEditFrame& f) { f.DuplicateLines(); },
       "a\nb\n" S "a\nb\n" E "c"},
      {"dup last line without line end, LF file", "ab\nc|d", [](TEditFrame& f) { f.DuplicateLines(); },
       "ab\ncd\n" S "cd" E},
      {"new line below", "  ab|c\nd", [](TEditFrame& f) { f.NewLine(true); }, "  abc\n  |\nd"},
      {"new line above", "x\n  ab|c", [](TEditFrame& f) { f.NewLine(false); }, "x\n|\n  abc"},
      {"select word", "foo ba|r baz", [](TEditFrame& f) { f.SelectWordAtCaret(); }, "foo " S "bar" E " baz"},
      {"select lines", "a\nb|c\nd", [](TEditFrame& f) { f.SelectCaretLines(); }, "a\n" S "bc\n" E "d"},
      {"opposite brace", "f|(a)", [](TEditFrame& f) { f.OppositeBrace(); }, "f(a|)"},
      {"opposite brace backward", "f(a)|", [](TEditFrame& f) { f.OppositeBrace(); }, "f|(a)"},
      {"select in brace", "f(a(b|)c)", [](TEditFrame& f) { f.SelectInBrace(); }, "f(a(" S "b" E ")c)"},
      {"select in brace, then the brackets", "f(a(" S "b" E ")c)", [](TEditFrame& f) { f.SelectInBrace(); },
       "f(a" S "(b)" E "c)"},
      {"select in brace, then outwards", "f(a" S "(b)" E "c)", [](TEditFrame& f) { f.SelectInBrace(); },
       "f(" S "a(b)c" E ")"},
      {"walk down by indent", "  a|\n\n    b\n  c", [](TEditFrame& f) { f.WalkByIndent(true); },
       "  a\n\n    b\n  c|"},
      {"walk up by indent", "x\n  y\n    z|", [](TEditFrame& f) { f.WalkByIndent(false); }, "x\n  y|\n    z"},
      {"move block down", "a\n" S "b\n" E "c", [](TEditFrame& f) { f.WalkByIndent(true); }, "a\nc\n" S "b" E},
      {"move block up", "a\n" S "b\n" E "c", [](TEditFrame& f) { f.WalkByIndent(false); }, S "b\n" E "a\nc"},
      {"go to line", "a\nb\nc|", [](TEditFrame& f) { f.GotoLine(2); }, "a\n|b\nc"},
      {"go to line past the end", "a|\nb\nc", [](TEditFrame& f) { f.GotoLine(INT64_MAX); }, "a\nb\n|c"},
      {"go to position", "abc|", [](TEditFrame& f) { f.GotoPosition(1); }, "a|bc"},
      {"top", "a\nb|", [](TEditFrame& f) { f.GotoTop(); }, "|a\nb"},
      {"bottom", "|a\nb", [](TEditFrame& f) { f.GotoBottom(); }, "a\nb|"},
      {"complete the single candidate", "Textual Tex|", [](TEditFrame& f) { f.CompleteWord(); },
       "Textual Textual|"},
      {"complete without prefix", "Textual |", [](TEditFrame& f) { f.CompleteWord(); }, "Textual |"},
  };
  // Each case reloads text, caret and requests through set(), so cases share none of these; the
  // frame object itself is reused.
  for (const TCommandCase& c : cases) {
    set(c.before);
    c.command(*frame);
    EXPECT_EQ(state(), c.after) << c.name;
  }
}

TEST_F(EditFrame, MovingABlockIsOneUndoStep) {
  set("a\n" S "b\n" E "c\n");
  frame->WalkByIndent(true);
  EXPECT_EQ(state(), "a\nc\n" S "b\n" E);
  // A single Undo restores the whole original text, so the move was recorded as one step.
  frame->Undo();
  std::string text;
  editor->GetAllText(text);
  EXPECT_EQ(text, "a\nb\nc\n");
}

TEST_F(EditFrame, ReadOnlyDocumentsAreLeftAlone) {
  set("ab|c\nd");
  // Switching to read-only sends exactly one status refresh, counted from the empty list that
  // set() left.
  frame->SetReadOnly(true);
  EXPECT_EQ(host->count(frqStatusRefresh), 1);
  // Each command here would change the text or the caret in a writable document; in read-only mode
  // every one must leave both as they were.
  for (auto command : std::initializer_list<std::function<void()>>{
           [&] { frame->DeleteLine(); }, [&] { frame->DuplicateLines(); }, [&] { frame->WrapWithBrackets(1); },
           [&] { frame->InsertGuid(); }, [&] { frame->NewLine(true); }}) {
    command();
    EXPECT_EQ(state(), "ab|c\nd");
  }
}

TEST_F(EditFrame, GotoPositionOutOfRangeNamesTheNumbers) {
  set("abc|");
  // INT64_MAX lies past the 3-character text, so the call fails. It shows one message with the
  // number and the range 0 to the text length, and it leaves the caret where it was.
  EXPECT_FALSE(frame->GotoPosition(INT64_MAX));
  ASSERT_EQ(sink->Texts().size(), 1u);
  EXPECT_EQ(sink->Texts()[0], "CP 9223372036854775807 is out of range (0-3)!");
  EXPECT_EQ(state(), "abc|");
}

TEST_F(EditFrame, GeneratedIdentifiersAreInsertedAtTheCaret) {
  set("x=|;");
  frame->InsertGuid();
  std::string text;
  editor->GetAllText(text);
  // The identifier is uppercase hex in the 8-4-4-4-12 grouping inside braces, inserted between
  // "x=" and ";".
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(x=\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\};)")))
      << text;
  set("$|;");
  // The random byte is two uppercase hex digits, inserted at the caret.
  frame->InsertRandomByte();
  editor->GetAllText(text);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\$[0-9A-F]{2};)"))) << text;
}

TEST_F(EditFrame, InfoLines) {
  set("ab\nc" S "d\nef" E "gh");
  std::vector<std::string> lines = frame->InfoLines();
  EXPECT_EQ(lines[0], "Row=2 , Col=2 , Cp=4");
  EXPECT_EQ(lines[1], "Size=10, Lines=3");
  EXPECT_EQ(lines[2], "SelLen=4, 2 lines");
  set("ab|");
  // Without a selection, the third line is empty.
  EXPECT_EQ(frame->InfoLines()[2], "");
}

TEST_F(EditFrame, CompletionListIsAppliedOnlyToTheTextItWasMadeFor) {
  set("Text Textual Text Tex|");
  // The candidates for "Tex" are Text (twice) and Textual (once); the prefix word itself is not
  // offered. Two candidates open a list instead of completing at once.
  frame->CompleteWord();
  QListWidget* list = frame->CompletionList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "Text") << "the most frequent first";
  EXPECT_EQ(state(), "Text Textual Text Tex|") << "nothing waits: the list is open and the text unchanged";
  frame->ChooseCompletion("Textual");
  EXPECT_EQ(state(), "Text Textual Text Textual|");
  EXPECT_EQ(frame->CompletionList(), nullptr);

  set("Text Textual Tex|");
  frame->CompleteWord();
  ASSERT_NE(frame->CompletionList(), nullptr);
  // Typing after the list opened changes the text the list was made for.
  editor->InsertText("!");
  frame->ChooseCompletion("Text");
  EXPECT_EQ(state(), "Text Textual Tex!|") << "a choice after the text changed is dropped";
}

TEST_F(EditFrame, LastChangeTakesCtrlZWhileTheCaretIsAway) {
  set("abc|\ndef");
  // X goes in at offset 3. The caret then moves to 7, on the second line, away from the change.
  editor->InsertText("X");
  editor->SetCaretAndClearSel(7);
  const TShortCut ctrlZ = ShortCut('Z', ssCtrl);
  // HandleShortCut returns true when the frame consumed the shortcut.
  EXPECT_TRUE(frame->HandleShortCut(ctrlZ));
  EXPECT_EQ(state(), "abcX|\ndef") << "the first Ctrl+Z goes to the last change";
  EXPECT_TRUE(frame->HandleShortCut(ctrlZ));
  EXPECT_EQ(state(), "abc|\ndef") << "the next one undoes";
  // After the undo there is nothing left to undo or jump to, so refreshing the menu states
  // disables both actions.
  frame->UpdateMenuStates();
  EXPECT_FALSE(frame->Action("mnLastChange")->isEnabled());
  EXPECT_FALSE(frame->Action("mnUndo")->isEnabled());
}

TEST_F(EditFrame, MenuStatesFollowTheHostAndTheDocument) {
  set("a|");
  frame->UpdateMenuStates();
  EXPECT_FALSE(frame->Action("mnFindNext")->isEnabled());
  // FindNext is enabled only once the host answers frqHasFindText with a nonzero value.
  host->answers[frqHasFindText] = [](TEditFrame&) { return 1; };
  frame->UpdateMenuStates();
  EXPECT_TRUE(frame->Action("mnFindNext")->isEnabled());
  EXPECT_TRUE(frame->Action("mnReplace")->isEnabled());
  // Read-only turns off the writing actions, Replace and auto paste, and shows the read-only
  // action as checked.
  frame->SetReadOnly(true);
  frame->UpdateMenuStates();
  EXPECT_FALSE(frame->Action("mnReplace")->isEnabled());
  EXPECT_FALSE(frame->Action("pupAutoPaste")->isEnabled());
  EXPECT_TRUE(frame->Action("mnReadOnly")->isChecked());

  // The frame gives the menu bar two menus, each tagged with a group index.
  std::vector<TFrameMenu> menus = frame->MenuBarMenus();
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].GroupIndex, 10);
  EXPECT_EQ(menus[0].Menu->title(), "&Edit");
  EXPECT_EQ(menus[1].GroupIndex, 20);
  EXPECT_EQ(menus[1].Menu->title(), "Fi&nd");
}

TEST_F(EditFrame, KeysReachTheFrameBeforeTheEditor) {
  set("ab|c");
  host->answers[frqHasFindText] = [](TEditFrame&) { return 1; };
  // Each find key first asks the host frqHasFindText and then sends its own request: F3 FindNext,
  // Shift+F3 FindPrior, F7 Find. F5 also asks first, then sends InsertTemplate.
  key(Qt::Key_F3);
  key(Qt::Key_F3, Qt::ShiftModifier);
  key(Qt::Key_F7);
  key(Qt::Key_F5);
  EXPECT_EQ(host->requests, (std::vector<TFrameRequest>{frqHasFindText, frqFindNext, frqHasFindText, frqFindPrior,
                                                        frqHasFindText, frqFind, frqHasFindText, frqInsertTemplate}));
  // Ctrl+Y on the only line, "abc", deletes it and leaves an empty document.
  key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(state(), "|") << "Ctrl+Y deletes the line";
}

TEST_F(EditFrame, RequestsForNameAndFirstChange) {
  set("a|");
  // Naming the file reports frqFileNameChanged once.
  frame->SetFileName("/tmp/x.txt");
  EXPECT_EQ(host->count(frqFileNameChanged), 1);
  editor->InsertText("b");
  editor->InsertText("c");
  EXPECT_EQ(host->count(frqModifiedChanged), 1) << "only the first change after a load is reported";
  // After ResetModifiedReport and clearing the modified flag, the next change is reported again,
  // which brings the count to 2.
  frame->ResetModifiedReport();
  editor->SetModified(false);
  editor->InsertText("d");
  EXPECT_EQ(host->count(frqModifiedChanged), 2);
}

TEST_F(EditFrame, IncrementalSearchKeys) {
  set("|xabc ab a abc");
  // The host finds the frame's search text from the caret (forward) and selects it.
  host->answers[frqIncFindForward] = [this](TEditFrame& f) -> intptr_t {
    std::string text;
    editor->GetAllText(text);
    // The search starts at the current selection start, so each longer text matches again at the
    // same place: "a", "ab" and "abc" all match at offset 1 of "xabc ab a abc".
    size_t from = static_cast<size_t>(editor->SelStart());
    size_t at = text.find(f.IncSearchText(), from);
    // Returning 0 tells the frame the text was not found.
    if (at == std::string::npos) return 0;
    editor->SetSelection(static_cast<int64_t>(f.IncSearchText().size()), static_cast<int64_t>(at));
    return 1;
  };
  frame->StartIncSearch();
  EXPECT_TRUE(frame->IncSearching());
  key(Qt::Key_A, Qt::NoModifier, "a");
  key(Qt::Key_B, Qt::NoModifier, "b");
  key(Qt::Key_C, Qt::NoModifier, "c");
  EXPECT_EQ(frame->IncSearchText(), "abc");
  // "abcz" does not occur, so the host returns 0.
  key(Qt::Key_Z, Qt::NoModifier, "z");
  EXPECT_EQ(frame->IncSearchText(), "abc") << "a character that is not found is refused";
  // Backspace shortens the search text one character at a time; afterwards the selection covers
  // just "a" at offset 1.
  key(Qt::Key_Backspace);
  key(Qt::Key_Backspace);
  EXPECT_EQ(frame->IncSearchText(), "a");
  EXPECT_EQ(editor->SelStart(), 1);
  EXPECT_EQ(editor->SelLength(), 1) << "\"a\" is selected at its first match";
  // The third Backspace empties the search text.
  key(Qt::Key_Backspace);
  key(Qt::Key_Up);
  EXPECT_FALSE(frame->IncSearching()) << "Up with an empty text ends the search";
  EXPECT_EQ(host->count(frqIncSearchCancelled), 1);
  EXPECT_EQ(host->count(frqClearStatus), 1);

  frame->StartIncSearch();
  key(Qt::Key_B, Qt::NoModifier, "b");
  // Return ends the search as done rather than cancelled.
  key(Qt::Key_Return);
  EXPECT_FALSE(frame->IncSearching());
  EXPECT_EQ(host->count(frqIncSearchDone), 1);
  EXPECT_TRUE(editor->SelectionEmpty()) << "the selection collapses to its end";
}

TEST_F(EditFrame, AutoPasteUsesTheDocumentsLineEnd) {
  set("a\n|");
  frame->SetAutoPaste(true);
  // Setting the clipboard text is enough. With auto paste on, "x" is inserted at the caret,
  // followed by the document's "\n".
  QApplication::clipboard()->setText("x");
  EXPECT_EQ(state(), "a\nx\n|");
  frame->SetReadOnly(true);
  QApplication::clipboard()->setText("y");
  EXPECT_EQ(state(), "a\nx\n|") << "nothing is pasted into a read-only document";
  frame->SetReadOnly(false);
  // Selects "x" (offset 2, length 1) and copies it from the editor, which puts that text on the
  // clipboard.
  editor->SetSelection(1, 2);
  editor->CopyToClipboard();
  EXPECT_EQ(state(), "a\n" S "x" E "\n") << "the editor's own copy is not pasted back";
  frame->SetAutoPaste(false);
  // With auto paste off, clipboard changes leave the document alone.
  QApplication::clipboard()->setText("z");
  EXPECT_EQ(state(), "a\n" S "x" E "\n");
}

TEST_F(EditFrame, OptionsReachTheEditorAndRippleFromTheFileType) {
  // Two levels: ".pas" falls back to "$Global" for any option it does not set.
  TRefPtr<TEditOptions> global(new TEditOptions(nullptr, "$Global"));
  TRefPtr<TEditOptions> pas(new TEditOptions(global.get(), ".pas"));
  frame->SetFileName("/src/unit1.pas");
  TSimpleRegIniFile ini{std::string(kEditorRegistryKey)};
  // Options() is then the file's own level, which this test never changes directly.
  frame->AttachOptions(pas.get(), &ini);
  EXPECT_FALSE(frame->Options()->Stored()) << "a file level without a stored section is not written";
  // Tab size: the global 4 shows while ".pas" sets none. Once ".pas" sets 2 it wins, so the later
  // global 6 does not reach the editor.
  global->SetNumber(eoTabSize, 4);
  EXPECT_EQ(editor->TabSize(), 4);
  pas->SetNumber(eoTabSize, 2);
  EXPECT_EQ(editor->TabSize(), 2);
  global->SetNumber(eoTabSize, 6);
  EXPECT_EQ(editor->TabSize(), 2);
  // Switching on the select bar at the global level gives a gutter 8 wide.
  global->SetBool(eoSelectBar, true);
  EXPECT_EQ(editor->GutterWidth(), 8);
  // Flags set on ".pas" reach the editor's own settings.
  pas->SetBool(eoUseTab, true);
  EXPECT_TRUE(editor->UseTab());
  pas->SetBool(eoAutoIndent, false);
  EXPECT_FALSE(editor->AutoIndent());
}

TEST_F(EditFrame, TheFileLevelFollowsItsFileOnSaveAs) {
  TRefPtr<TEditOptions> global(new TEditOptions(nullptr, "$Global"));
  frame->SetFileName("/src/a.txt");
  TSimpleRegIniFile ini{std::string(kEditorRegistryKey)};
  frame->AttachOptions(global.get(), &ini);
  // The file level is given tab size 3, marked stored, and written to the ini before the rename.
  frame->Options()->SetNumber(eoTabSize, 3);
  frame->Options()->SetStored(true);
  frame->Options()->SaveLevel(ini);
  // Passing the ini with the new name moves the level: it takes the new file name, and its section
  // is written under that name.
  frame->SetFileName("/src/b.txt", &ini);
  EXPECT_EQ(frame->Options()->Name(), "/src/b.txt");
  EXPECT_EQ(SectionText("/src/b.txt"), "\"TabSize\"=dword:00000003\n");

  // A second frame opening the same file name reads the stored section back. It lives on the
  // stack, so it goes before TearDown.
  TEditFrame reopened(host.get());
  reopened.SetFileName("/src/b.txt");
  reopened.AttachOptions(global.get(), &ini);
  EXPECT_EQ(reopened.Editor()->TabSize(), 3);
  EXPECT_TRUE(reopened.Options()->Stored()) << "a level that was stored stays stored";
}

TEST_F(EditFrame, HighlighterFollowsTheOptionAndTheFileName) {
  frame->SetFileName("/src/unit1.pas");
  set("unit unit1;|");
  // ChooseHighlighter picks the Pascal highlighter from the ".pas" file name.
  frame->ChooseHighlighter();
  ASSERT_NE(editor->Highlighter(), nullptr);
  EXPECT_EQ(frame->HighlighterName(), "Pascal");
  // Setting the option to the no-highlighter name removes the highlighter at once. An empty option
  // hands the choice back to the file name.
  frame->Options()->SetString(eoHighlighter, std::string(kNoHighlighterName));
  EXPECT_EQ(editor->Highlighter(), nullptr);
  frame->Options()->SetString(eoHighlighter, "");
  EXPECT_EQ(frame->HighlighterName(), "Pascal");
}

TEST_F(EditFrame, BracketMarksFollowTheCaret) {
  set("f|(a)");
  // With the caret at 1, before "(", the bracket is at 1 and its partner at 3.
  frame->CheckBrackets();
  EXPECT_EQ(frame->BracketPos(0), 1);
  EXPECT_EQ(frame->BracketPos(1), 3);
  // Moving onto "f" clears the marks without another CheckBrackets call.
  editor->SetCaretAndClearSel(0);
  EXPECT_EQ(frame->BracketPos(0), -1) << "the check runs on every caret move";
}

TEST_F(EditFrame, ViewsShareTheDocumentsTextAndOptions) {
  set("abc|");
  // The view is built on the same host, then attached to frame as a view of its document.
  auto* view = new TEditFrame(host.get());
  view->SetViewOf(frame);
  EXPECT_EQ(view->Editor()->Buffer(), editor->Buffer());
  EXPECT_EQ(view->Options(), frame->Options());
  // One options object serves both editors, so a change reaches each.
  frame->Options()->SetNumber(eoTabSize, 5);
  EXPECT_EQ(view->Editor()->TabSize(), 5);
  EXPECT_EQ(editor->TabSize(), 5);
  // Deleting the view removes it from the document's list of views.
  delete view;
  EXPECT_TRUE(frame->Views().empty());
  frame->Options()->SetNumber(eoTabSize, 7);
  EXPECT_EQ(editor->TabSize(), 7) << "the document keeps its handler when a view goes";
}
