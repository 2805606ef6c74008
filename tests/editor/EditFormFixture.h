#pragma once
// A main window built inside the test, with messages and questions going to
// a recorder and the Save As dialog answered by saveName_.
#include <gtest/gtest.h>

#include <QAction>

#include <memory>
#include <string>

#include "editor/ChoiceDialog.h"
#include "editor/DocumentView.h"
#include "editor/UEditForm.h"
#include "platform/MessageDialogs.h"
#include "tests/common/QtTestApp.h"
#include "tests/common/TestFiles.h"
#include "textbuf/TextEditor.h"

class EditFormFixture : public testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    form_ = std::make_unique<TFEditForm>();
    form_->AskSaveName = [this](const std::string&) { return saveName_; };
  }
  void TearDown() override {
    // Nothing may be left unanswered: the close asks no questions here.
    for (TEditTabPage* page : form_->Pages())
      if (page->View) page->View->SetModified(false);
    form_.reset();
    SetChoiceAsker({});
  }
  void trigger(const char* name) {
    QAction* action = form_->findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }
  void type(TDocumentView* view, const std::string& text) { view->Editor()->InsertText(text); }

  TTempDir dir_;
  TRecordingMessageSink messages_;
  TScopedMessageSink sink_{messages_};
  std::unique_ptr<TFEditForm> form_;
  std::string saveName_;
};
