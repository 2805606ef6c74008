#pragma once
// Runs the highlighters' idle work (IdleWork.h) from the Qt event loop:
// slices of a few milliseconds from a zero-interval timer while work is
// pending, so input and painting go first.
#include <chrono>

// Installs the waker once per process; later calls do nothing. Needs a
// QCoreApplication.
void InstallIdleWorkTimer();

// The length of one slice.
constexpr std::chrono::milliseconds kIdleWorkSlice{8};
