#pragma once
// What an editor frame asks of the window that holds it. A frame edits one
// document; everything beyond the document (search dialogs and their last
// texts, the status bar, tabs, macros, templates, second views) belongs to
// its host, the main window or a detached window that forwards to it.
//
// The request codes are the numbers of the frame's service messages; they
// stay fixed because macros and logs refer to them. The frame finds its host
// by walking up its parent widgets to the first one implementing this
// interface, unless a host was set on the frame directly (tests, detached
// windows that are not its parents).
#include <cstdint>

class TEditFrame;
class TCustomFile;
class TMacro;

enum TFrameRequest : int {
  frqFind = 1,                 // show the find dialog and search
  frqFindNext = 2,             // find next with the last options; 1 when found
  frqFindPrior = 3,            // find previous (direction reversed); 1 when found
  frqReplace = 4,              // show the replace dialog, or bring it up for this frame
  frqInsertTemplate = 5,       // insert a code template at the caret; 1
  frqOpenView = 6,             // open a second view of the frame's document
  frqFindInFiles = 7,          // show the find-in-files dialog and search
  frqHasFindText = 80,         // 1 when there is a last find text
  frqFileNameChanged = 81,     // update tab caption, title and menus
  frqModifiedChanged = 82,     // update title and menus, repaint the tab
  frqStatusRefresh = 83,       // insert/overwrite and read-only indicators
  frqActivateTab = 87,         // activate the frame's tab; 1 when done
  frqEnsureConverts = 100,     // give the frame's file object a conversion chain (see FrameFileConverts)
  frqSaveAs = 101,             // ask for a file name (the frame's SaveAsName) and save
  frqIncSearchDone = 102,      // incremental search ended by Enter or a click: keep its text in the find history
  frqIncSearchCancelled = 103, // incremental search ended otherwise
  frqIncFindForward = 104,     // find the frame's IncSearchText forward from the caret; 1 when found
  frqIncFindBackward = 105,    // the same backward; 1 when found
  frqIncSearchChanged = 106,   // the incremental text changed: status "Searching: %s"
  frqMacroRecording = 107,     // macro recording started: status "Recording..."; 1
  frqMacroRecorded = 108,      // recording ended (see FrameMacroRecorded)
  frqCurrentMacro = 109,       // the current macro (see FrameCurrentMacro)
  frqClearStatus = 110,        // clear the status message
  frqViewClipboard = 111,      // show the clipboard text in a detached window
  frqMacroList = 112,          // show the macro list
  frqFindSelForward = 113,     // find the selected text forward; 1 when found
  frqFindSelBackward = 114,    // find the selected text backward; 1 when found
  frqHighlightingOff = 129,    // 1 when highlighting is switched off
  frqPageClosing = 1013,       // the frame's page closes: select a neighbour
  frqCentreMouse = 1032,       // centre the mouse pointer in the window; 1
};

class TFrameHost {
public:
  // Answers a request of a frame; the result as listed with the codes, 0
  // for requests without one or that the host does not serve.
  virtual intptr_t FrameRequest(TFrameRequest code, TEditFrame* frame) = 0;

  // The requests that carry an object besides the frame.
  // frqEnsureConverts: give the file an empty conversion chain when it has none.
  virtual void FrameFileConverts(TEditFrame* frame, TCustomFile* file) {}
  // frqMacroRecorded: recording ended with this macro (or none); answers
  // true when the host took the macro as its current one (and owns it).
  virtual bool FrameMacroRecorded(TEditFrame* frame, TMacro* macro) { return false; }
  // frqCurrentMacro: the host's current macro, or none.
  virtual TMacro* FrameCurrentMacro(TEditFrame* frame) { return nullptr; }

protected:
  ~TFrameHost() = default;
};
