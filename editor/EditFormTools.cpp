/*
 * Connects the external tool runner to an editor main window. An unnamed host class answers the
 * runner's questions (owner window, active file and its modified state, saving, the open file
 * names, showing a file at a line) by going through the form's active view and tab pages. A
 * QObject parented to the form holds the two settings stores, the host and the runner, so all of
 * them live exactly as long as the window. InstallExternalTools builds that holder, finds or makes
 * the Run action, and connects it to the runner's dialog. The runner it returns is a reference
 * into the holder, valid while the form exists.
 */
#include "editor/EditFormTools.h"

#include <QAction>
#include <QMenu>
#include <memory>

#include "editor/DocumentView.h"
#include "editor/RunHost.h"
#include "editor/UEditForm.h"
#include "editor/UEditFrame.h"
#include "editor/URun.h"
#include "files/SimpleRegIniFile.h"
#include "platform/Exceptions.h"
#include "platform/MessageDialogs.h"

namespace {

class TEditFormRunHost : public TRunHost {
public:
  explicit TEditFormRunHost(TFEditForm& form) : form_(form) {}

  QWidget* RunOwnerWindow() override { return &form_; }
  std::string ActiveFileName() override {
    TDocumentView* view = form_.ActiveView();
    return view ? view->FileName() : std::string();
  }
  bool ActiveModified() override {
    TDocumentView* view = form_.ActiveView();
    return view && view->Modified();
  }
  bool SaveActive() override {
    TDocumentView* view = form_.ActiveView();
    return view && form_.SaveDocument(view);
  }
  // Stops at the first modified page whose MayClose answers false, so the tool does not run then;
  // with no modified page it answers true without asking anything.
  bool OfferSaveModified() override {
    for (TEditTabPage* page : form_.Pages())
      if (page->View && page->View->Modified() && !form_.MayClose(page->View)) return false;
    return true;
  }
  std::vector<std::string> OpenFileNames() override {
    std::vector<std::string> names;
    for (TEditTabPage* page : form_.Pages())
      if (!page->FileName.empty()) names.push_back(page->FileName);
    return names;
  }
  // A line below 1 opens or activates the file without moving its caret; false only when the form
  // cannot open the file.
  bool ShowFileLine(const std::string& fileName, int64_t line) override {
    TDocumentView* view = form_.OpenFile(fileName);
    if (!view) return false;
    if (line >= 1) view->Frame()->GotoLine(line);
    form_.activateWindow();
    view->Frame()->setFocus();
    return true;
  }

private:
  TFEditForm& form_;
};

// What the tools keep for one main window, freed with it.
class TEditFormTools : public QObject {
public:
  // Members are built in declaration order, so settings_, productions_ and host_ already exist
  // when runner_ receives them; declaring runner_ above them would hand it unbuilt objects.
  explicit TEditFormTools(TFEditForm& form)
      : QObject(&form),
        settings_(std::string(kEditorRegistryKey)),
        productions_(kProductionsKey),
        host_(form),
        runner_(host_, &settings_, &productions_) {}
  TToolRunner& Runner() { return runner_; }

private:
  TSimpleRegIniFile settings_;
  TSimpleRegIniFile productions_;
  TEditFormRunHost host_;
  TToolRunner runner_;
};

}  // namespace

TToolRunner& InstallExternalTools(TFEditForm& form) {
  auto* tools = new TEditFormTools(form);
  TToolRunner& runner = tools->Runner();
  // The window may already have the item; else it goes into "S&pecial", or
  // into the window's own actions when that menu is not there.
  QAction* run = form.findChild<QAction*>("mnRun");
  if (!run) {
    run = new QAction("&Run...", &form);
    run->setObjectName("mnRun");
    run->setShortcut(QKeySequence("Ctrl+F9"));
    run->setShortcutContext(Qt::ApplicationShortcut);
    if (QMenu* special = form.findChild<QMenu*>("mnSpecial"))
      special->addAction(run);
    else
      form.addAction(run);
  }
  // The lambda holds runner by reference; this holds because tools, which owns runner, is the
  // connection's context object, so the connection ends when tools is destroyed. EAbort is
  // swallowed silently, and other Exceptions become an error dialog.
  QObject::connect(run, &QAction::triggered, tools, [&runner] {
    try {
      runner.ShowRunDialog();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
      ErrorDlg(e.Message());
    }
  });
  return runner;
}
