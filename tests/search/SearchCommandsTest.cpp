// The find and replace commands on real views and the editing control, and
// the dialog flows, run off screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "files/MruMgr.h"
#include "platform/MessageDialogs.h"
#include "platform/QtText.h"
#include "search/ScrivelFind.h"
#include "search/SearchCommands.h"
#include "tests/common/QtTestApp.h"
#include "tests/search/ShownView.h"
#include "textbuf/TextEditor.h"
#include "view/LineScrivel.h"
#include "view/MemScrivel.h"

namespace {

// Sends the key press synchronously through QApplication::sendEvent, so the widget has handled it
// when the call returns. The text defaults to empty, which is enough for Return, Escape and Ctrl
// or Alt shortcuts.
void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent event(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(widget, &event);
}

// Runs `action` on the modal form once the dialog is showing.
void whenModal(std::function<void(TFindDlgForm*)> action) {
  // A zero-delay single shot fires only once an event loop runs. Here that loop is the modal
  // dialog's own, started by OpenFind, so the action finds the form showing. Queue it before the
  // call that opens the dialog.
  QTimer::singleShot(0, [action] {
    auto* form = qobject_cast<TFindDlgForm*>(QApplication::activeModalWidget());
    // ASSERT_NE in a lambda returns only from the lambda, so a missing form skips the action; the
    // caller's later expectations then fail instead.
    ASSERT_NE(form, nullptr);
    action(form);
  });
}

// Turns GetSelText's out parameter into a return value for direct comparisons.
std::string selected(TCustomScrivel& view) {
  std::string text;
  view.GetSelText(text);
  return text;
}

// The same CRLF text goes through a memory view, a line view and the editor, each with a plain and
// a regular-expression request. "one two\r\n" is 9 characters, so the offsets are 4 for the first
// "two", 9 + 6 = 15 for the one after "three ", and 22 for the final "TWO", which matches because
// frMatchCase is absent.
TEST(ViewSearch, EveryKindOfViewFindsTheSameMatches) {
  const std::string text = "one two\r\nthree two\r\n\r\nTWO";
  auto mem = shownView<TMemScrivel>(text);
  auto lines = shownView<TLineScrivel>(text);
  lines->SetDoubleLineEnd(true);
  auto editor = shownView<TTextEditor>(text);
  for (TCustomScrivel* view : {static_cast<TCustomScrivel*>(mem.get()), static_cast<TCustomScrivel*>(lines.get()),
                               static_cast<TCustomScrivel*>(editor.get())}) {
    for (uint8_t flags : {uint8_t{0}, uint8_t{ffRegExp}}) {
      TTxFindInfo request;
      request.FindText = flags ? "t[wW]o$" : "two";
      request.Options = frDown;
      request.Flags = flags | ffRestart;
      std::vector<int64_t> found;
      PrepareFind(*view, request);
      // After each hit the next search runs from the match's end to the text's end with AfterMatch
      // set. The loop ends at the first Find that returns false.
      while (Find(*view, request)) {
        found.push_back(request.FoundPos);
        request.From = request.FoundPos + request.FoundLen;
        request.To = view->TextLength();
        request.AfterMatch = true;
      }
      EXPECT_EQ(found, (std::vector<int64_t>{4, 15, 22})) << view->metaObject()->className() << " flags " << int(flags);
    }
  }
}

// In "beta alpha beta" with the caret at 4, the next "beta" starts at 11. The next call finds
// nothing ahead, asks one question, and wraps to 0 on the queued mrYes; the sink holds exactly
// that one text.
TEST(SearchCommands, FindNextSelectsAndWraps) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  auto view = shownView<TMemScrivel>("beta alpha beta");
  view->SetCaretKeys(true);
  TSearchCommands commands;
  commands.FindText = "beta";
  // Arguments are start and length: an empty selection at 4, just past the first "beta".
  view->SetSelection(4, 0);
  ASSERT_TRUE(commands.FindNext(view.get()));
  EXPECT_EQ(view->SelStart(), 11);
  sink.QueueAnswer(mrYes);
  ASSERT_TRUE(commands.FindNext(view.get()));
  EXPECT_EQ(view->SelStart(), 0) << "wrapped after the question";
  EXPECT_EQ(sink.Texts().size(), 1u);
  ASSERT_TRUE(commands.FindNext(view.get(), -1));
  sink.QueueAnswer(mrYes);
  EXPECT_EQ(view->SelStart(), 11) << "upwards from the first wraps to the end";
  // The selected word looked for forwards.
  view->SetSelection(5, 5);
  // "alpha" (start 5, length 5) is selected and occurs once, so the search for the selected word
  // selects it again.
  ASSERT_TRUE(commands.FindNext(view.get(), 1, true));
  EXPECT_EQ(selected(*view), "alpha");
}

TEST(SearchCommands, ReplaceAllOnTheEditorUndoesInOneStep) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  auto editor = shownView<TTextEditor>("a1 a2\r\na3\r\n");
  TSearchCommands commands;
  std::vector<std::string> statuses;
  commands.OnStatus = [&](const std::string& s) { statuses.push_back(s); };
  commands.FindText = "a";
  commands.ReplaceText = "bb";
  commands.Options = frDown | frMatchCase;
  // With true, Replace covers every match and returns the count, one per lowercase "a": 3.
  EXPECT_EQ(commands.Replace(editor.get(), true), 3);
  std::string text;
  editor->GetAllText(text);
  EXPECT_EQ(text, "bb1 bb2\r\nbb3\r\n");
  // Compared byte for byte, so the message's exact wording, double space included, is part of what
  // is tested.
  EXPECT_EQ(sink.Texts().back(), "3  occurences of \"a\" replaced.");
  EXPECT_EQ(statuses.front(), "R 1");
  ASSERT_TRUE(editor->Undo());
  editor->GetAllText(text);
  EXPECT_EQ(text, "a1 a2\r\na3\r\n") << "one undo step takes the whole replace all back";
}

// Each round first records an insertion of "q" in the editor's history, then replaces both "ab"
// with ffNoUndo set.
TEST(SearchCommands, ReplaceWithoutUndo) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  for (const char* replacement : {"x", "xy"}) {
    auto editor = shownView<TTextEditor>("ab ab");
    editor->SetSelection(0, 0);
    editor->InsertText("q");  // an earlier step of undo
    TSearchCommands commands;
    commands.FindText = "ab";
    commands.ReplaceText = replacement;
    commands.Flags = ffNoUndo;
    EXPECT_EQ(commands.Replace(editor.get(), true), 2);
    std::string text;
    editor->GetAllText(text);
    // True only for "xy", which has the two characters of "ab". The test expects the earlier undo
    // step to survive only when no replacement changed the length.
    const bool sameLength = std::string(replacement).size() == 2 - 1 + 1 && std::string(replacement) == "xy";
    EXPECT_EQ(text, "q" + std::string(replacement) + " " + replacement);
    EXPECT_EQ(editor->CanUndo(), sameLength) << replacement;
    if (sameLength) {
      ASSERT_TRUE(editor->Undo());
      editor->GetAllText(text);
      // Undoing the "q" insertion leaves the replaced text in place, so the replacements
      // themselves were never recorded.
      EXPECT_EQ(text, "xy xy") << "the earlier step undoes; the replacements were not recorded";
    }
  }
}

// 300 lines give replace all enough work to report status more than once. The second report
// deletes the editor, and Replace must stop, return 0 and report the abort.
TEST(SearchCommands, ClosingTheDocumentStopsReplaceAll) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  std::string text;
  for (int i = 0; i < 300; ++i) text += "a\n";
  // release() leaves the view to the raw pointer so the status handler can delete it without a
  // unique_ptr deleting it again. The QPointer becomes null once the widget is destroyed.
  auto* editor = shownView<TTextEditor>(text).release();
  QPointer<TTextEditor> alive(editor);
  TSearchCommands commands;
  commands.FindText = "a";
  commands.ReplaceText = "b";
  int statuses = 0;
  commands.OnStatus = [&](const std::string&) {
    // The document closes while replace all runs (a handler of the status
    // line, as a window message would).
    if (++statuses == 2) delete editor;
  };
  const int count = commands.Replace(editor, true);
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(count, 0) << "the document is gone before any replacement";
  EXPECT_EQ(sink.Texts().back(), "Replace operation aborted!");
}

TEST(FindDialog, OpensWithTheSelectionAndKeepsHistory) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  auto owner = std::make_unique<QWidget>();
  auto view = shownView<TMemScrivel>("beta alpha beta");
  view->SetCaretKeys(true);
  view->SetSelection(4, 0);
  TMruManager history;
  history.Add("older");
  TSearchCommands commands;
  commands.Owner = owner.get();
  commands.FindMru = &history;

  // Set inside the queued action, so it proves the action ran while the modal form was up.
  bool checked = false;
  whenModal([&](TFindDlgForm* form) {
    EXPECT_EQ(form->windowTitle(), "Find");
    EXPECT_EQ(form->EFind->currentText(), "beta");
    EXPECT_EQ(form->EFind->itemText(0), "older");
    EXPECT_FALSE(form->chkClose->isVisible()) << "Clo&se belongs to a modeless form";
    EXPECT_EQ(form->EFind->lineEdit()->selectedText(), "beta");
    // Ctrl+K ticks Restart; Alt+K below unticks it.
    pressKey(form->EFind->lineEdit(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(form->chkRestart->isChecked()) << "Ctrl+K toggles Restart";
    pressKey(form->EFind->lineEdit(), Qt::Key_K, Qt::AltModifier);
    EXPECT_FALSE(form->chkRestart->isChecked());
    checked = true;
    // Return accepts the form. OpenFind then returns true, the search from 4 selects the "beta" at
    // 11, and "beta" is put ahead of "older" in the history.
    pressKey(form->EFind->lineEdit(), Qt::Key_Return);
  });
  EXPECT_TRUE(commands.OpenFind(view.get()));
  EXPECT_TRUE(checked);
  EXPECT_EQ(view->SelStart(), 11) << "Enter finds the next match";
  EXPECT_EQ(history.Items(), (std::vector<std::string>{"beta", "older"}));

  // Esc cancels; the text shown still goes into the history.
  whenModal([&](TFindDlgForm* form) {
    EXPECT_EQ(form->EFind->itemText(0), "beta");
    form->EFind->setEditText("gamma");
    pressKey(form->EFind->lineEdit(), Qt::Key_Escape);
  });
  // Escape makes OpenFind return false and leaves the selection at 11, yet the typed "gamma" still
  // heads the history.
  EXPECT_FALSE(commands.OpenFind(view.get()));
  EXPECT_EQ(view->SelStart(), 11);
  EXPECT_EQ(history.Items(), (std::vector<std::string>{"gamma", "beta", "older"}));
  EXPECT_TRUE(sink.Texts().empty());
}

// Builds the forms without showing them and compares captions, button texts, labels and tooltips
// exactly. The ampersands that mark mnemonics are included, and the replace form's caption is
// compared as it stands.
TEST(FindDialog, FormsCarryTheirCaptions) {
  EnsureQtApp();
  TReplDlgForm repl;
  TFindFilesDlgForm files;
  const std::pair<QWidget*, const char*> texts[] = {
      {&repl, "Nahradit"}, {&files, "Find in files"},
  };
  for (const auto& [widget, title] : texts) EXPECT_EQ(widget->windowTitle(), title);
  const std::pair<QAbstractButton*, const char*> buttons[] = {
      {repl.chkWords, "&Whole words"},   {repl.chkCase, "&Case sensitive"}, {repl.chkRegExp, "R&egular expression"},
      {repl.rbUp, "&up"},                {repl.rbDown, "&down"},            {repl.chkRestart, "&Restart"},
      {repl.btFind, "&Find"},            {repl.btCanc, "&Cancel"},          {repl.chkClose, "Clo&se"},
      {repl.cbUndo, "Allow &Undo"},      {repl.btRepl, "Replace"},          {repl.btReplAll, "&All"},
      {files.cbRecurse, "R&ecurse"},
  };
  for (const auto& [button, text] : buttons) EXPECT_EQ(button->text(), text);
  EXPECT_EQ(repl.lbFind->text(), "Find &text:");
  EXPECT_EQ(repl.lbRepl->text(), "Replace text:");
  EXPECT_EQ(repl.dirBox->title(), " Direction ");
  EXPECT_EQ(files.EMask->toolTip(), "Masks separated by \";\"");
  EXPECT_EQ(files.btBrowse->toolTip(), "Browse path");
  EXPECT_TRUE(repl.rbDown->isChecked());
  // The default button follows the replace bits.
  for (auto [options, button] : {std::pair{uint16_t{0}, repl.btFind}, std::pair{uint16_t{frReplace}, repl.btRepl},
                                 std::pair{uint16_t{frReplace | frReplaceAll}, repl.btReplAll}}) {
    repl.ApplyOptions(options);
    EXPECT_TRUE(button->isDefault());
  }
  // Without frDown among these options, the up button ends up checked even though the direction
  // box is hidden.
  repl.ApplyOptions(frHideMatchCase | frDisableWholeWord | frHideUpDown);
  EXPECT_TRUE(repl.chkCase->isHidden());
  EXPECT_FALSE(repl.chkWords->isEnabled());
  EXPECT_TRUE(repl.dirBox->isHidden());
  EXPECT_TRUE(repl.rbUp->isChecked());
}

TEST(ReplaceDialog, ModelessReplaceAllFromTheForm) {
  TRecordingMessageSink sink;
  TScopedMessageSink scoped(sink);
  auto owner = std::make_unique<QWidget>();
  auto editor = shownView<TTextEditor>("cat dog cat");
  TMruManager findHistory, replaceHistory;
  replaceHistory.Add("cow");
  TSearchCommands commands;
  commands.Owner = owner.get();
  commands.FindMru = &findHistory;
  commands.ReplaceMru = &replaceHistory;
  // An empty selection right after the first "cat"; the find box is expected to open with that
  // word.
  editor->SetSelection(3, 0);
  commands.OpenReplace(editor.get());
  auto* form = dynamic_cast<TReplDlgForm*>(commands.ReplaceDialog()->Form());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->chkClose->isVisible());
  EXPECT_EQ(form->EFind->currentText(), "cat");
  // The replace box opens with the newest history entry.
  EXPECT_EQ(form->ERepl->currentText(), "cow");
  // The click replaces both matches before it returns, so the text, message and hidden form can be
  // checked straight away.
  form->btReplAll->click();
  std::string text;
  editor->GetAllText(text);
  EXPECT_EQ(text, "cow dog cow");
  EXPECT_EQ(sink.Texts().back(), "2  occurences of \"cat\" replaced.");
  EXPECT_FALSE(form->isVisible()) << "Clo&se was ticked";
  EXPECT_EQ(replaceHistory.Get(0), "cow");
  EXPECT_EQ(findHistory.Get(0), "cat");
}

}  // namespace
