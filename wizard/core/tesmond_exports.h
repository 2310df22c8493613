// The wizard library's exports and the two records it shares with its
// caller, bound by name at run time (dlsym). Plain C layout: the launcher
// includes this header too.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Built by the caller and read only during the call.
struct StartFlarexParams {
  const char* registryKey;   // settings lie under Software\<registryKey> of the user's hive
  const void* registryRoot;  // not read
  const char* language;      // selects the language pack and the help file
  int32_t fileCount;
  const char* const* files;  // audio files to start the playlist with
  const char* largeIcon;     // icon files of the wizard window, or null
  const char* smallIcon;
  const void* hostInstance;  // not read
  const char* appName;       // caption of the message boxes, start of the window titles
  const char* aboutText;     // the About box's text
};

// Made by the wizard, given back through FreeFlarexResults only.
struct FlarexResults {
  int32_t exitCode;  // 2: the user left with Back on the first page; else 0
  int32_t reserved1;
  int32_t reserved2;
};

#define TESMOND_EXPORT __attribute__((visibility("default")))

// Loads the engine library beside this one. The caller calls it right after
// loading this library and treats 0 as a failed load (a shared library
// cannot refuse to load by itself); the reason has been shown.
TESMOND_EXPORT int32_t TesmondInit(void);
// Runs the wizard modally; always stores a new results record in *out.
TESMOND_EXPORT int32_t StartFlarex(const struct StartFlarexParams* params,
                                   struct FlarexResults** out);
// A null record is ignored.
TESMOND_EXPORT void FreeFlarexResults(struct FlarexResults* results);
// The About text's notices; "%APP%" stands for the application name.
TESMOND_EXPORT const char* GetAboutMessage(void);
// Opens the problem report without asking.
TESMOND_EXPORT void SendBetaReport(int32_t unused);

typedef int32_t (*TesmondInitFn)(void);
typedef int32_t (*StartFlarexFn)(const struct StartFlarexParams*, struct FlarexResults**);
typedef void (*FreeFlarexResultsFn)(struct FlarexResults*);
typedef const char* (*GetAboutMessageFn)(void);
typedef void (*SendBetaReportFn)(int32_t);

#ifdef __cplusplus
}
#endif
