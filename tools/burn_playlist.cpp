// Burns a list of audio files to the first recorder the engine finds, the way
// the wizard's status page will: each file probed and turned into a chain of
// CD audio streams, one session of audio tracks planned on the disc, the write
// check, then the write. Messages are printed as they arrive.
//
//   velmoria-burn [--simulate] [--dao] [--speed N] [--no-normalize] [--verbose] FILE...
//
// N is one of the write speeds the recorder offers, or 99 for its fastest;
// without --speed the fastest one it lists is taken, as the wizard does.
// Every track is brought to the same loudness, as the wizard does by
// default; with --no-normalize each track keeps its file's own levels, so a
// 44.1 kHz 16-bit stereo WAV file lands on the disc byte for byte.
//
// Exit codes: 0 the disc holds what was asked for; 3 it was written, but a
// report says part of it is not as asked (a track continued with silence, a
// command that failed along the way); 1 it was not written; 2 a usage error.
//
// The engine is loaded from its library beside this program, as the wizard
// loads it; ZELK_ASPI_LAYER=emu points it at emulated recorders.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dynamic_library.h"
#include "tools/burn_outcome.h"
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

// Prints the errors, warnings and notes of the engine (with --verbose its
// debug reports too), hands every report to the outcome, and never asks to
// abort. Debug reports reach it either way: they carry the unit's own words
// for a failed command, which the user needs when nothing else says why.
class PrintingSink : public zelk::Object<zelk::IEventSink, zelk::kIdEventSink> {
 public:
  PrintingSink(zelk::IManager* manager, bool verbose)
      : manager_(zelk::share(manager)), verbose_(verbose) {}

  // Called on the writing thread and on the write buffer's fill thread.
  bool OnMessage(zelk::IRecorder*, zelk::Operation, zelk::Phase, int32_t code,
                 zelk::IValueBag* params) override {
    std::lock_guard lock(mutex_);
    outcome.Note(manager_.get(), code, params);
    const auto kind = manager_->GetMessageKind(code);
    if (!verbose_ && kind >= zelk::MessageKind::Debug)
      return true;
    const std::string line = burn::MessageLine(manager_.get(), code, params);
    const auto mark = static_cast<size_t>(kind);
    std::printf("%s %s\n", mark < std::size(kKindMarks) ? kKindMarks[mark] : kKindMarks[0],
                line.c_str());
    return true;
  }
  bool OnProgress(zelk::IRecorder*, zelk::ProgressKind, int32_t) override { return true; }
  bool OnBuffer(zelk::IRecorder*, int32_t, int32_t) override { return true; }
  bool IsAborted(zelk::IRecorder*, zelk::ProgressKind) override { return false; }

  // Read once no write runs any more.
  burn::WriteOutcome outcome;

 private:
  std::mutex mutex_;
  Ref<zelk::IManager> manager_;
  bool verbose_;
};

// The SCSI layer's own account of itself, which says why it found no unit
// (a units file that does not parse, no unit, no permission).
std::string ScsiLayerDescription(zelk::IManager* manager) {
  Ref<zelk::IString> info = zelk::adopt(manager->GetSystemInformation());
  const std::string text = info ? info->GetText() : "";
  constexpr std::string_view kField = "\tDescription:";
  const size_t at = text.find(kField);
  if (at == std::string::npos)
    return {};
  const size_t from = at + kField.size();
  return text.substr(from, text.find('\n', from) - from);
}

// 99 asks the unit for its own maximum, whatever its list says.
constexpr uint32_t kFastestSpeed = 99;
// No unit lists more speeds; the bound keeps a list without its 0 in check.
constexpr size_t kMostSpeeds = 64;

struct Options {
  zelk::WriteSettings settings{};  // speed 0: the fastest the recorder lists
  bool verbose = false;            // debug reports too
  bool normalize = true;           // every track to the same loudness
  std::vector<std::string> files;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  options->settings.bufferSize = 4u << 20;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--simulate") {
      options->settings.simulation = 1;
    } else if (arg == "--verbose") {
      options->verbose = true;
    } else if (arg == "--no-normalize") {
      options->normalize = false;
    } else if (arg == "--dao") {
      options->settings.dao = 1;
    } else if (arg == "--speed" && i + 1 < argc) {
      const std::string value = argv[++i];
      char* end = nullptr;
      const unsigned long speed = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || value[0] == '-' || speed == 0 || speed > 0xFFFF)
        return false;
      options->settings.speed = static_cast<uint32_t>(speed);
    } else if (arg.starts_with("--")) {
      return false;
    } else {
      options->files.push_back(arg);
    }
  }
  return !options->files.empty();
}

// The write speeds the recorder offers, as the wizard's speed list shows them.
std::vector<uint32_t> OfferedSpeeds(zelk::IRecorder* recorder) {
  drivers::WriterCapsRecord caps{};
  std::vector<uint32_t> speeds;
  if (!recorder->GetWriterCaps(&caps) || !caps.writeSpeeds)
    return speeds;
  for (size_t i = 0; i < kMostSpeeds && caps.writeSpeeds[i] != 0; ++i) {
    if (caps.writeSpeeds[i] > 0)
      speeds.push_back(static_cast<uint32_t>(caps.writeSpeeds[i]));
  }
  return speeds;
}

// The speed asked for when the recorder offers it (or 99), the fastest it
// lists when none was asked for; 0 with the reason on stderr otherwise.
uint32_t ChosenSpeed(uint32_t asked, const std::vector<uint32_t>& offered) {
  if (offered.empty()) {
    std::fprintf(stderr, "the recorder names no write speed, so none can be chosen\n");
    return 0;
  }
  if (asked == 0)
    return offered.back();
  if (asked == kFastestSpeed || std::find(offered.begin(), offered.end(), asked) != offered.end())
    return asked;
  std::string list;
  for (uint32_t speed : offered)
    list += " " + std::to_string(speed) + "x";
  std::fprintf(stderr, "the recorder does not offer %ux; it offers%s (or 99 for its fastest)\n",
               asked, list.c_str());
  return 0;
}

// Why the disc in the recorder cannot take this audio CD; empty for a blank
// one. As in the wizard, only a blank disc is written: tracks added to a used
// one would follow whatever it holds already, as on a disc left behind by a
// write that failed.
std::string UsedDiscReason(zelk::ICD* cd) {
  if (cd->IsEmpty())
    return {};
  if (cd->IsFinalized())
    return "The disc in the recorder is finalized and takes nothing more; insert a blank disc";
  int32_t tracks = 0;
  for (int32_t i = 0; i < cd->GetSessionCount(); ++i) {
    Ref<zelk::ISession> session = zelk::adopt(cd->GetSession(i));
    if (session)
      tracks += session->GetTrackCount();
  }
  return "The disc in the recorder is not blank: it holds " + std::to_string(tracks) +
         " track(s) already; insert a blank disc";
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
  Ref<PrintingSink> sink = zelk::adopt(new PrintingSink(manager, options.verbose));
  const uint8_t quiet = options.verbose ? 0 : 1;
  const uint8_t filters[zelk::kMessageKindCount] = {0, 0, 0, 0, quiet};
  manager->SetEventSink(sink.get(), filters);
  tesmond::SetManager(manager);

  tesmond::CPluginRegistry registry;
  registry.LoadAll();
  tesmond::CPlaylist playlist(registry);
  playlist.SetNormalize(options.normalize);
  for (const std::string& file : options.files) {
    std::string why;
    if (!playlist.Append(file, &why)) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(),
                   why.empty() ? "not an audio file this program can read" : why.c_str());
      return burn::kExitNotWritten;
    }
    const std::string& note = playlist.GetEntry(playlist.GetCount() - 1).note;
    if (!note.empty())
      std::fprintf(stderr, "warning: %s: %s\n", file.c_str(), note.c_str());
  }

  manager->EnumerateDevices();
  if (manager->GetRecorderCount() == 0) {
    const std::string why = ScsiLayerDescription(manager);
    std::fprintf(stderr, "no recorder found%s%s\n", why.empty() ? "" : ": ", why.c_str());
    return burn::kExitNotWritten;
  }
  Ref<zelk::IRecorder> recorder = zelk::adopt(manager->GetRecorder(0));
  drivers::DeviceInfoRecord info{};
  recorder->GetDeviceInfo(&info);
  std::printf("Recorder: %s %s (%s)\n", info.vendor, info.product, info.driverLabel);
  zelk::WriteSettings settings = options.settings;
  settings.speed = ChosenSpeed(options.settings.speed, OfferedSpeeds(recorder.get()));
  if (settings.speed == 0)
    return burn::kExitUsage;

  // A unit still spinning a disc up is waited for by the engine; what it
  // says after that is the reason.
  Ref<zelk::ICD> cd = zelk::adopt(recorder->CreateDisc(0));
  if (!cd) {
    const std::string& why = sink->outcome.unitError();
    std::fprintf(stderr, "No disc can be read in the recorder%s%s\n", why.empty() ? "" : ": ",
                 why.c_str());
    return burn::kExitNotWritten;
  }
  if (const std::string why = UsedDiscReason(cd.get()); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return burn::kExitNotWritten;
  }
  if (!PlanDisc(cd.get(), playlist))
    return burn::kExitNotWritten;
  // What came before the write (the probing, the disc read) does not make the
  // write's outcome.
  sink->outcome = {};
  const bool ok =
      recorder->CanCDBeWritten(cd.get(), &settings, 0) && recorder->WriteCD(cd.get(), &settings);
  for (int i = 0; i < playlist.GetCount(); ++i)
    playlist.GetEntry(i).stream.reset();
  tesmond::SetManager(nullptr);
  manager->SetEventSink(nullptr, nullptr);
  for (const std::string& line : sink->outcome.Summary(ok, settings.simulation != 0))
    std::printf("%s\n", line.c_str());
  return sink->outcome.ExitCode(ok);
}

}  // namespace

int main(int argc, char** argv) {
  // The reports and the reasons on stderr stay in the order they happened.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(
        stderr,
        "usage: velmoria-burn [--simulate] [--dao] [--speed N] [--no-normalize] [--verbose] "
        "FILE...\n");
    return burn::kExitUsage;
  }
  platform::DynamicLibrary engine;
  const std::string path = platform::ProgramDirectory() + "/libzelk.so";
  if (!engine.Load(path)) {
    std::fprintf(stderr, "%s\n", engine.error().c_str());
    return burn::kExitNotWritten;
  }
  const auto create = engine.Get<ZelkCreateManagerFn>("ZELK_CreateManager");
  const auto cleanup = engine.Get<ZelkCleanupFn>("ZELK_Cleanup");
  if (!create || !cleanup) {
    std::fprintf(stderr, "%s\n", engine.error().c_str());
    return burn::kExitNotWritten;
  }
  int result = burn::kExitNotWritten;
  {
    Ref<zelk::IManager> manager;
    if (create(zelk::kIdManager, manager.put_void()))
      result = Burn(manager.get(), options);
  }
  cleanup();
  return result;
}
