#pragma once
// Gives the editor's main window its external tools: the "&Run..." item
// (Ctrl+F9) of its "S&pecial" menu, and output windows whose jumps open and
// activate the window's documents.
class TFEditForm;
class TToolRunner;

// Made once per main window; what it makes is owned by the window.
TToolRunner& InstallExternalTools(TFEditForm& form);
