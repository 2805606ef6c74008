#pragma once
// Where a program finds the data the suite ships (QuillHighlight.cfg,
// QuillConvert.cfg and its tables, machine.reg, classes.reg, templates).
//
// The install rules put the programs in <prefix>/bin, the programs only the
// launchers start in <prefix>/libexec/quill and the data in
// <prefix>/share/quill, so an installed program finds its data relative to
// its own folder and the prefix can be anything. A program unpacked with a
// "data" folder beside it uses that one, and a program run from its build
// tree uses the data folder of the source tree it was built from.
#include <string>

// The data folder below an install prefix, and the folder of the programs
// that are started by another program rather than by the user.
inline constexpr const char* kInstalledDataFolder = "share/quill";
inline constexpr const char* kInstalledHelperFolder = "libexec/quill";

// The folder of the running program's executable, symbolic links resolved;
// "" when the system does not say.
std::string RunningProgramFolder();

// The shipped-data folder for a program whose executable lies in
// programFolder (an absolute path without a trailing "/"): the first of
// <prefix>/share/quill, programFolder/data and the source tree's data folder
// that exists, where <prefix> is the parent of programFolder, or its
// grandparent when programFolder is <prefix>/libexec/quill. "" when none
// exists.
std::string ShippedDataFolderFor(const std::string& programFolder);
