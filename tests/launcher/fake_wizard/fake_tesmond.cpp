/*
 * Records what the launcher passes to the wizard's C entry points in one static state, which a
 * test reaches through FakeWizard to queue exit codes beforehand and read the runs afterwards.
 * StartFlarex copies the texts it is given, a null one as empty, and hands back a heap result that
 * the caller must return through FreeFlarexResults. The FAKE_ macros leave out one entry point or
 * make TesmondInit return 0.
 */
#include "tests/launcher/fake_wizard/fake_wizard.h"
#include "wizard/core/tesmond_exports.h"

namespace {

FakeWizardState& State() {
  static FakeWizardState state;
  return state;
}

[[maybe_unused]] std::string Text(const char* text) {
  return text ? text : "";
}

}  // namespace

extern "C" TESMOND_EXPORT FakeWizardState* FakeWizard() {
  return &State();
}

#ifndef FAKE_NO_INIT
extern "C" int32_t TesmondInit(void) {
  ++State().initCalls;
#ifdef FAKE_INIT_FAILS
  return 0;
#else
  return 1;
#endif
}
#endif

#ifndef FAKE_NO_START
extern "C" int32_t StartFlarex(const StartFlarexParams* params, FlarexResults** out) {
  FakeWizardRun run;
  run.registryKey = Text(params->registryKey);
  run.registryRootNull = params->registryRoot == nullptr;
  run.language = Text(params->language);
  run.fileCount = params->fileCount;
  run.filesNull = params->files == nullptr;
  for (int32_t i = 0; i < params->fileCount; ++i)
    run.files.push_back(Text(params->files[i]));
  run.largeIcon = Text(params->largeIcon);
  run.smallIcon = Text(params->smallIcon);
  run.appName = Text(params->appName);
  run.aboutText = Text(params->aboutText);
  State().runs.push_back(run);
  int32_t code = 0;
  // Codes are used up in order: with 3 and 5 queued, three runs end with 3, 5 and 0.
  if (!State().exitCodes.empty()) {
    code = State().exitCodes.front();
    State().exitCodes.pop_front();
  }
  *out = new FlarexResults{code, 0, 0};
  return 0;
}
#endif

extern "C" void FreeFlarexResults(FlarexResults* results) {
  if (results)
    ++State().freed;
  delete results;
}

#ifndef FAKE_NO_ABOUT
extern "C" const char* GetAboutMessage(void) {
  return "%APP% by the test maker.\nCredits to %APP% friends.\n";
}
#endif
