#pragma once
// TSearchCommands: the editor's find, find next, replace, replace all and
// find-in-files dialog commands, with the search settings kept between them
// (find and replace texts, options, flags, a pending restart, path, mask,
// recursion) and the histories they fill. The main window owns one and
// hands it the view or editing control a command is for.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "search/FindInfo.h"
#include "search/TextSearch.h"
#include "search/UFindDlg.h"

class TCustomScrivel;
class TMruManager;
class TTextEditor;

class TSearchCommands : public QObject {
  Q_OBJECT

public:
  explicit TSearchCommands(QObject* owner = nullptr);
  ~TSearchCommands() override;

  // The histories ("FindMRU", "ReplaceMRU", the search-path history and
  // "Browser.Mask"); any may be missing.
  TMruManager* FindMru = nullptr;
  TMruManager* ReplaceMru = nullptr;
  TMruManager* PathMru = nullptr;
  TMruManager* MaskMru = nullptr;
  // The window the dialog forms belong to.
  QPointer<QWidget> Owner;
  // The file browser's current folder (the first path of find in files).
  std::function<std::string()> BrowserFolder;
  // The status-bar text during replace all.
  std::function<void(const std::string&)> OnStatus;
  // Runs find in files after its dialog was accepted.
  std::function<void(TSearchCommands&)> OnFindInFiles;
  // The text of an incremental search active on the document, else empty.
  std::function<std::string()> IncSearchText;

  // The settings kept between commands.
  std::string FindText;
  std::string ReplaceText;
  uint16_t Options = frDown;
  uint8_t Flags = 0;
  bool PendingRestart = false;
  bool Wrap = true;
  std::string Path;
  std::string Mask = "*.*";
  bool Recurse = true;

  // The dialogs; each answers whether the user accepted it.
  bool OpenFind(TCustomScrivel* view);
  bool OpenReplace(TTextEditor* editor);
  bool OpenFindInFiles(TCustomScrivel* view);

  // Find next with the stored request; direction +1 down, -1 up, 0 as
  // stored. selected: look for the view's selected text instead.
  bool FindNext(TCustomScrivel* view, int direction = 0, bool selected = false);
  // Replace the next match, or all of them. Answers the count.
  int Replace(TTextEditor* editor, bool all);

  // The request of the next search on the view (before PrepareFind).
  TTxFindInfo BuildRequest(TCustomScrivel* view, bool selected, int direction);
  // The selection as the starting find text: non-empty, visible, on one
  // line and holding a non-blank character; else empty.
  static std::string SelectionAsFindText(TCustomScrivel* view);

  TCustomFindDialog* FindDialog() const { return findDialog_.get(); }
  TCustomReplaceDialog* ReplaceDialog() const { return replaceDialog_.get(); }
  TFindFilesDialog* FindFilesDialog() const { return findFilesDialog_.get(); }

private:
  void fillHistories(TFindDlgForm* form);
  void addHistory(TMruManager* history, const std::string& text);
  void takeFindAnswers(TCustomFindDialog& dialog);
  void onReplace(TCustomReplaceDialog& dialog);
  std::string startingFindText(TCustomScrivel* view) const;

  std::unique_ptr<TCustomFindDialog> findDialog_;
  std::unique_ptr<TCustomReplaceDialog> replaceDialog_;
  std::unique_ptr<TFindFilesDialog> findFilesDialog_;
  QPointer<TCustomScrivel> findView_;
  QPointer<TTextEditor> replaceEditor_;
  TTextSearch search_;
};
