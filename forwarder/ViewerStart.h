#pragma once
// Finding and starting the viewer for the forwarder.
#include <string>
#include <vector>

// The viewer's base name as the programs know it.
constexpr const char* kViewerProgram = "scrivel";

// The program to start for `baseName`: an executable of that name beside the
// running program (case ignored, an ".exe" ending dropped from either name),
// else the bare name without ".exe", which the start looks up on PATH.
std::string SiblingProgram(const std::string& baseName);

// The viewer's argument vector: the file as one argument, "-delfile" for a
// temporary file (the viewer deletes it once loaded), then the extras.
std::vector<std::string> ViewerArguments(const std::string& program, const std::string& fileName,
                                         bool temporary, const std::vector<std::string>& extras);

// Starts the program without waiting, in a session of its own so that
// closing the terminal does not close it, with its standard streams on
// /dev/null. Raises EProcessError when it cannot be started.
void StartInNewSession(const std::vector<std::string>& arguments);
