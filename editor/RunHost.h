#pragma once
// What the external tools ask of the editor's main window: its documents,
// saving them, and showing a file at a line. The tools' windows call only
// this interface, so they work (and are tested) without the main window.
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

class TRunHost {
public:
  // The window that owns the tools' dialogs and output windows.
  virtual QWidget* RunOwnerWindow() = 0;
  // The active document's file name; empty without one or for an unnamed one.
  virtual std::string ActiveFileName() = 0;
  virtual bool ActiveModified() = 0;
  // Saves the active document; false when it was not saved.
  virtual bool SaveActive() = 0;
  // Offers each modified document for saving in turn; false when the user
  // cancelled (the remaining documents are not offered).
  virtual bool OfferSaveModified() = 0;
  // The full file names of the open documents.
  virtual std::vector<std::string> OpenFileNames() = 0;
  // Activates the document of fileName, or opens it in a new tab; then goes
  // to the 1-based line (none below 1), selects it and focuses the editor.
  // False when the file could not be shown; the host has told the user why.
  virtual bool ShowFileLine(const std::string& fileName, int64_t line) = 0;
  // The open workspace's project file; empty without one.
  virtual std::string ProjectFileName() { return {}; }

protected:
  ~TRunHost() = default;
};
