#pragma once
// Questions with named answers beyond Yes, No and Cancel (the reload round's
// "No to all" and "Yes to all", the date choice of a save). They are shown
// through one replaceable asker, so that tests answer them like the message
// recorder answers the plain questions.
#include <functional>
#include <string>
#include <vector>

struct TChoiceRequest {
  std::string Caption;
  std::string Text;                  // ANSI code page
  std::vector<std::string> Choices;  // button captions, in order
  int Default = 0;                   // index of the preselected choice
};

// Answers the index of the choice taken, or -1 when the question was
// cancelled (closed without a choice).
using TChoiceAsker = std::function<int(const TChoiceRequest&)>;

int AskChoice(const TChoiceRequest& request);
// Installs an asker (an empty one restores the message box); answers the previous one.
TChoiceAsker SetChoiceAsker(TChoiceAsker asker);
