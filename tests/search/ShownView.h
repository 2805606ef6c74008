#pragma once
// A text view shown off screen with a text, for the tests that search and
// replace in real views.
#include <memory>
#include <string>

#include "tests/common/QtTestApp.h"

template <class View>
std::unique_ptr<View> shownView(const std::string& text) {
  EnsureQtApp();
  auto view = std::make_unique<View>();
  view->setAttribute(Qt::WA_DontShowOnScreen);
  view->resize(400, 200);
  view->show();
  view->SetText(text);
  return view;
}
