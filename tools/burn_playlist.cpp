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
// command that failed along the way); 1 it was not written; 2 a usage error;
// 130 and 143 stopped by SIGINT and SIGTERM.
//
// SIGINT and SIGTERM stop the write as the wizard's Stop does: the engine's
// abort question is answered yes, and the engine ends the write, unlocks the
// tray and removes its temporary files before the program ends. A second
// signal of the same kind ends the program at once, for a write the engine
// does not ask about (a fixation takes minutes).
//
// The engine is loaded from its library beside this program, as the wizard
// loads it; ZELK_ASPI_LAYER=emu points it at emulated recorders.

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/emu/layer/emu_exports.h"
#include "platform/system_facts.h"
#include "tools/burn_outcome.h"
#include "wizard/audio/plugin_registry.h"
#include "wizard/engine_manager.h"
#include "wizard/playlist.h"
#include "zelk/idisc.h"
#include "zelk/idisc_contents.h"
#include "zelk/imanager.h"
#include "zelk/irecorder.h"
#include "zelk/object_impl.h"
#include "zelk/write_settings.h"

namespace {

using zelk::Ref;

constexpr const char* kKindMarks[] = {"(!)", "(W)", "(i)", "   ", "   "};

// The signal that asked to stop (SIGINT or SIGTERM); 0 while none did. Set by
// the handler, read by the writing thread through the abort question.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is set in a signal handler");

extern "C" void OnStopSignal(int signal) {
  gStopSignal.store(signal, std::memory_order_relaxed);
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopAsked() {
  return gStopSignal.load(std::memory_order_relaxed) != 0;
}

// The preparation's progress callback: false cancels it.
bool GoOnPreparing(void*, float) {
  return !StopAsked();
}

// The one line for a stop, and the exit code the shell expects for the signal.
int Stopped(bool writeBegan, bool simulated) {
  const int signal = gStopSignal.load(std::memory_order_relaxed);
  const char* name = signal == SIGINT ? "SIGINT" : "SIGTERM";
  if (!writeBegan)
    std::printf("Stopped by %s before the write began; nothing was written to the disc.\n", name);
  else if (simulated)
    std::printf(
        "Stopped by %s: the simulated write was aborted; nothing was written to the disc.\n", name);
  else
    std::printf(
        "Stopped by %s: the write was aborted; the disc may hold a partial, unfinished session "
        "and may be unusable.\n",
        name);
  return 128 + signal;
}

// The text of a fixed-size inquiry field without its padding blanks.
std::string Trimmed(const char* field) {
  std::string text(field);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Prints the errors, warnings and notes of the engine (with --verbose its
// debug reports too), hands every report to the outcome, and asks to abort
// once a stop signal came. Debug reports reach it either way: they carry the
// unit's own words for a failed command, which the user needs when nothing
// else says why.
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
    const std::string text =
        std::string(mark < std::size(kKindMarks) ? kKindMarks[mark] : kKindMarks[0]) + " " + line;
    if (holding_)
      held_.push_back(text);
    else
      std::printf("%s\n", text.c_str());
    return true;
  }
  bool OnProgress(zelk::IRecorder*, zelk::ProgressKind, int32_t) override { return true; }
  bool OnBuffer(zelk::IRecorder*, int32_t, int32_t) override { return true; }
  bool IsAborted(zelk::IRecorder*, zelk::ProgressKind) override { return StopAsked(); }

  // Keeps the lines back from now on: the engine's complaint about a file
  // ("FileIO Error") says less than the reason the playlist gives for it.
  void Hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  // Prints what was kept back (or drops it) and prints as lines come again.
  void EndHold(bool print) {
    std::lock_guard lock(mutex_);
    if (print) {
      for (const std::string& text : held_)
        std::printf("%s\n", text.c_str());
    }
    held_.clear();
    holding_ = false;
  }

  // Read once no write runs any more.
  burn::WriteOutcome outcome;

 private:
  std::mutex mutex_;
  bool holding_ = false;
  std::vector<std::string> held_;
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

// A unit whose capabilities page (MODE SENSE page 2A, byte 3) says it writes
// neither CD-R nor CD-RW. A unit that does not answer the page is not taken
// for a reader.
bool IsReader(zelk::IDevice* device) {
  constexpr int32_t kCapabilitiesPage = 0x2A;
  constexpr uint32_t kWriteByte = 3;
  constexpr uint8_t kWritesCdrOrCdrw = 0x03;
  Ref<zelk::IModePage> page = zelk::adopt(device->ModeSense(kCapabilitiesPage, 0));
  return page && page->GetLength() > kWriteByte &&
         (page->GetData()[kWriteByte] & kWritesCdrOrCdrw) == 0;
}

// Units the engine found on the bus but offers no recorder for are devices
// only. Names each, where it is and why it is not offered: a reader, or a
// model the identification table does not know, with the setting that gives
// such a unit a driver by hand; false when there are none. The engine's
// complaints about units that do not answer the capabilities page are not
// the user's business here.
bool SayWhichUnitsAreNotOffered(zelk::IManager* manager, PrintingSink* sink) {
  std::string units;
  bool unknownModel = false;
  sink->Hold();
  for (int32_t i = 0; i < manager->GetDeviceCount(); ++i) {
    Ref<zelk::IDevice> device = zelk::adopt(manager->GetDevice(i));
    drivers::DeviceInfoRecord info{};
    if (!device || !device->GetDeviceInfo(&info))
      continue;
    units += "  " + Trimmed(info.vendor) + " " + Trimmed(info.product) + " at host adapter " +
             std::to_string(info.hostAdapter) + ", target " + std::to_string(info.target) + ": ";
    if (IsReader(device.get())) {
      units += "a reader, it cannot write CDs\n";
      continue;
    }
    unknownModel = true;
    units +=
        "a model the identification table does not know (settings key "
        "SOFTWARE\\velmoria\\DRIVER1\\" +
        std::string(info.vendor) + Trimmed(info.product) + ")\n";
  }
  sink->EndHold(false);
  if (units.empty())
    return false;
  std::fprintf(stderr, "no recorder found: the engine offers none of the unit(s) it found:\n%s%s",
               units.c_str(),
               unknownModel ? "A unit the engine does not know can be given a driver by hand: the "
                              "\"Device\" value in its settings key, as the README explains "
                              "under \"Real recorders, and a drive the engine does not know\".\n"
                            : "");
  return true;
}

// An emulated recorder's disc is an image: says where it went.
void SayWhereTheImageWent(const drivers::DeviceInfoRecord& info) {
  const std::string layer = platform::CurrentSystemFacts().LoadedLibraryExporting(kGetEmuUnitImage);
  platform::DynamicLibrary library;
  if (layer.empty() || !library.Load(layer))
    return;
  const auto imageOf = library.Get<GetEmuUnitImageFn>(kGetEmuUnitImage);
  char base[4096];
  const uint32_t length = imageOf ? imageOf(info.hostAdapter, info.target, base, sizeof base) : 0;
  if (length == 0 || length >= sizeof base)
    return;
  std::printf("The disc image: %s.bin and %s.cue\n", base, base);
}

// 99 asks the unit for its own maximum, whatever its list says; no CD
// recorder writes as fast as that, so no factor above it names a speed.
constexpr uint32_t kFastestSpeed = 99;
// No unit lists more speeds; the bound keeps a list without its 0 in check.
constexpr size_t kMostSpeeds = 64;

struct Options {
  zelk::WriteSettings settings{};  // speed 0: the fastest the recorder lists
  bool verbose = false;            // debug reports too
  bool normalize = true;           // every track to the same loudness
  std::vector<std::string> files;
};

// False with the reason in `error`, naming the argument, for a usage error.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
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
    } else if (arg == "--speed") {
      if (i + 1 == argc) {
        *error = "--speed needs a write speed";
        return false;
      }
      const std::string value = argv[++i];
      char* end = nullptr;
      const unsigned long speed = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || value[0] == '-' || speed == 0 || speed > kFastestSpeed) {
        *error = "--speed " + value + ": not a write speed; give a factor from 1 to " +
                 std::to_string(kFastestSpeed - 1) + ", or " + std::to_string(kFastestSpeed) +
                 " for the recorder's fastest";
        return false;
      }
      options->settings.speed = static_cast<uint32_t>(speed);
    } else if (arg.starts_with("--")) {
      *error = arg + ": not an option of this program";
      return false;
    } else {
      options->files.push_back(arg);
    }
  }
  if (options->files.empty())
    *error = "no file to burn";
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
    Ref<zelk::IDataStream> stream =
        zelk::adopt(playlist.CreateTrackStream(i, nullptr, &GoOnPreparing));
    if (StopAsked())
      return false;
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
    sink->Hold();
    const bool appended = playlist.Append(file, &why);
    sink->EndHold(appended);
    if (StopAsked())
      return Stopped(false, false);
    if (!appended) {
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
    if (!SayWhichUnitsAreNotOffered(manager, sink.get())) {
      const std::string why = ScsiLayerDescription(manager);
      std::fprintf(stderr, "no recorder found%s%s\n", why.empty() ? "" : ": ", why.c_str());
    }
    return burn::kExitNotWritten;
  }
  Ref<zelk::IRecorder> recorder = zelk::adopt(manager->GetRecorder(0));
  drivers::DeviceInfoRecord info{};
  recorder->GetDeviceInfo(&info);
  std::printf("Recorder: %s %s (%s)\n", Trimmed(info.vendor).c_str(), Trimmed(info.product).c_str(),
              Trimmed(info.driverLabel).c_str());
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
    return StopAsked() ? Stopped(false, false) : burn::kExitNotWritten;
  if (StopAsked())
    return Stopped(false, false);
  // What came before the write (the probing, the disc read) does not make the
  // write's outcome.
  sink->outcome = {};
  const bool ok =
      recorder->CanCDBeWritten(cd.get(), &settings, 0) && recorder->WriteCD(cd.get(), &settings);
  for (int i = 0; i < playlist.GetCount(); ++i)
    playlist.GetEntry(i).stream.reset();
  tesmond::SetManager(nullptr);
  manager->SetEventSink(nullptr, nullptr);
  const bool simulated = settings.simulation != 0;
  if (!simulated)
    SayWhereTheImageWent(info);
  if (!ok && StopAsked())
    return Stopped(true, simulated);
  for (const std::string& line : sink->outcome.Summary(ok, simulated))
    std::printf("%s\n", line.c_str());
  return sink->outcome.ExitCode(ok);
}

}  // namespace

int main(int argc, char** argv) {
  // The reports and the reasons on stderr stay in the order they happened.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(
        stderr,
        "velmoria-burn: %s\n"
        "usage: velmoria-burn [--simulate] [--dao] [--speed N] [--no-normalize] [--verbose] "
        "FILE...\n",
        error.c_str());
    return burn::kExitUsage;
  }
  CatchStopSignals();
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
