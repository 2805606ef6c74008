/*
 * Implements the run host over plain fields. File names and the open list are returned as set.
 * Saving clears modified and counts in saves, and offers to save are counted in offers and always
 * accepted. Each ShowFileLine request is appended to shown.
 */
#pragma once
// A stand-in for the editor's main window as the external tools see it.
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "editor/RunHost.h"

struct TFakeRunHost : TRunHost {
  QWidget owner;
  std::string active;
  std::string project;
  bool modified = false;
  int saves = 0;
  int offers = 0;
  std::vector<std::string> open;
  std::vector<std::pair<std::string, int64_t>> shown;

  QWidget* RunOwnerWindow() override { return &owner; }
  std::string ActiveFileName() override { return active; }
  bool ActiveModified() override { return modified; }
  bool SaveActive() override {
    ++saves;
    modified = false;
    return true;
  }
  bool OfferSaveModified() override {
    ++offers;
    return true;
  }
  std::vector<std::string> OpenFileNames() override { return open; }
  bool ShowFileLine(const std::string& fileName, int64_t line) override {
    shown.emplace_back(fileName, line);
    return true;
  }
  std::string ProjectFileName() override { return project; }
};
