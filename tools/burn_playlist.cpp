// Burns a list of audio files to the first recorder the engine finds, the way
// the wizard's status page will: each file probed and turned into a chain of
// CD audio streams, one session of audio tracks planned on the disc, the write
// check, then the write. Messages are printed as they arrive.
//
//   velmoria-burn [--simulate] [--dao] [--speed N] [--verbose] FILE...
//
// The engine is loaded from its library beside this program's build folder,
// as the wizard loads it; ZELK_ASPI_LAYER=emu points it at emulated recorders.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "wizard/engine_manager.h"
#include "wizard/playlist.h"
#include "wizard/plugin_registry.h"
#include "zelk/idisc.h"
#include "zelk/imanager.h"
#include "zelk/irecorder.h"
#include "zelk/object_impl.h"
#include "zelk/write_settings.h"

namespace {

using zelk::Ref;

constexpr const char* kKindMarks[] = {"(!)", "(W)", "(i)", "   ", "   "};

// Prints every report but the frequent debug ones, and never asks to abort.
class PrintingSink : public zelk::Object<zelk::IEventSink, zelk::kIdEventSink> {
 public:
  explicit PrintingSink(zelk::IManager* manager) : manager_(zelk::share(manager)) {}

  bool OnMessage(zelk::IRecorder*, zelk::Operation, zelk::Phase, int32_t code,
                 zelk::IValueBag* params) override {
    const auto kind = static_cast<int>(manager_->GetMessageKind(code));
    Ref<zelk::IString> text = zelk::adopt(manager_->FormatMessageText(code, params));
    std::string line = text ? text->GetText() : "";
    Ref<zelk::IString> name = zelk::adopt(manager_->CreateString("MESSAGE"));
    Ref<zelk::IObject> message;
    if (params && params->GetObject(name.get(), message.put())) {
      if (auto plain = message.query<zelk::IString>(zelk::kIdString))
        line = plain->GetText();
    }
    while (!line.empty() && line.back() == '\n')
      line.pop_back();
    std::printf("%s %s\n", kKindMarks[kind < 0 || kind > 4 ? 0 : kind], line.c_str());
    return true;
  }
  bool OnProgress(zelk::IRecorder*, zelk::ProgressKind, int32_t) override { return true; }
  bool OnBuffer(zelk::IRecorder*, int32_t, int32_t) override { return true; }
  bool IsAborted(zelk::IRecorder*, zelk::ProgressKind) override { return false; }

 private:
  Ref<zelk::IManager> manager_;
};

struct Options {
  zelk::WriteSettings settings{};
  bool verbose = false;  // debug reports too
  std::vector<std::string> files;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  options->settings.bufferSize = 4u << 20;
  options->settings.speed = 4;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--simulate") {
      options->settings.simulation = 1;
    } else if (arg == "--verbose") {
      options->verbose = true;
    } else if (arg == "--dao") {
      options->settings.dao = 1;
    } else if (arg == "--speed" && i + 1 < argc) {
      options->settings.speed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg.starts_with("--")) {
      return false;
    } else {
      options->files.push_back(arg);
    }
  }
  return !options->files.empty();
}

// Plans one session with a track per file and attaches each file's chain. An
// audio CD is closed for good, so that every CD player reads it.
bool PlanDisc(zelk::ICD* cd, tesmond::CPlaylist& playlist) {
  cd->SetMultisession(false);
  cd->SetFinalized(true);
  Ref<zelk::ISession> session = zelk::adopt(cd->CreateSession());
  if (!session) {
    std::fprintf(stderr, "the disc takes no new session\n");
    return false;
  }
  for (int i = 0; i < playlist.GetCount(); ++i) {
    Ref<zelk::ITrack> track =
        zelk::adopt(session->CreateTrack(zelk::kTrackTypeAudio, zelk::kIdTrack2));
    Ref<zelk::IDataStream> stream = zelk::adopt(playlist.CreateTrackStream(i, nullptr, nullptr));
    if (!track || !stream || !track->AttachDataStream(stream.get())) {
      std::fprintf(stderr, "%s: no track could be made of it\n", playlist.GetEntry(i).path.c_str());
      return false;
    }
  }
  return true;
}

int Burn(zelk::IManager* manager, const Options& options) {
  Ref<PrintingSink> sink = zelk::adopt(new PrintingSink(manager));
  const uint8_t quiet = options.verbose ? 0 : 1;
  const uint8_t filters[zelk::kMessageKindCount] = {0, 0, 0, quiet, quiet};
  manager->SetEventSink(sink.get(), filters);
  tesmond::SetManager(manager);

  tesmond::CPluginRegistry registry;
  registry.LoadAll();
  tesmond::CPlaylist playlist(registry);
  for (const std::string& file : options.files) {
    tesmond::PlaylistEntry entry;
    entry.path = file;
    const int index = playlist.Insert(entry, -1);
    if (!playlist.Probe(index)) {
      std::fprintf(stderr, "%s: not an audio file this program can read\n", file.c_str());
      return 1;
    }
  }

  manager->EnumerateDevices();
  if (manager->GetRecorderCount() == 0) {
    std::fprintf(stderr, "no recorder found\n");
    return 1;
  }
  Ref<zelk::IRecorder> recorder = zelk::adopt(manager->GetRecorder(0));
  drivers::DeviceInfoRecord info{};
  recorder->GetDeviceInfo(&info);
  std::printf("Recorder: %s %s (%s)\n", info.vendor, info.product, info.driverLabel);

  Ref<zelk::ICD> cd = zelk::adopt(recorder->CreateDisc(0));
  if (!cd || !PlanDisc(cd.get(), playlist))
    return 1;
  const bool ok = recorder->CanCDBeWritten(cd.get(), &options.settings, 0) &&
                  recorder->WriteCD(cd.get(), &options.settings);
  for (int i = 0; i < playlist.GetCount(); ++i)
    playlist.GetEntry(i).stream.reset();
  tesmond::SetManager(nullptr);
  manager->SetEventSink(nullptr, nullptr);
  std::printf(ok ? "The disc was written.\n" : "The disc was not written.\n");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: velmoria-burn [--simulate] [--dao] [--speed N] [--verbose] FILE...\n");
    return 2;
  }
  platform::DynamicLibrary engine;
  const std::string path = platform::ProgramDirectory() + "/../engine/libzelk.so";
  if (!engine.Load(path)) {
    std::fprintf(stderr, "%s\n", engine.error().c_str());
    return 1;
  }
  const auto create = engine.Get<ZelkCreateManagerFn>("ZELK_CreateManager");
  const auto cleanup = engine.Get<ZelkCleanupFn>("ZELK_Cleanup");
  if (!create || !cleanup) {
    std::fprintf(stderr, "%s\n", engine.error().c_str());
    return 1;
  }
  int result = 1;
  {
    Ref<zelk::IManager> manager;
    if (create(zelk::kIdManager, manager.put_void()))
      result = Burn(manager.get(), options);
  }
  cleanup();
  return result;
}
