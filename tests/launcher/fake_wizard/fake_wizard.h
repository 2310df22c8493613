// A stand-in for the wizard library that the launcher's tests load in its
// place: it keeps what each StartFlarex call received and ends each run with
// the exit code the test queued. Built in several forms, each lacking one
// thing a real library could lack.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct FakeWizardRun {
  std::string registryKey;
  bool registryRootNull = false;
  std::string language;
  int32_t fileCount = 0;
  bool filesNull = false;
  std::vector<std::string> files;
  std::string largeIcon;
  std::string smallIcon;
  std::string appName;
  std::string aboutText;
};

struct FakeWizardState {
  int initCalls = 0;
  std::vector<FakeWizardRun> runs;
  // Each run ends with the next code; 0 when none is left.
  std::deque<int32_t> exitCodes;
  int freed = 0;
};

using FakeWizardStateFn = FakeWizardState* (*)();
