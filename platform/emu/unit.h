// One emulated recorder: its identity and capabilities, the disc in it, its
// mode pages, the fault script, the command log and the list of protocol
// violations. Execute() answers one command block as a real MMC drive does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/emu/command.h"
#include "platform/emu/command_log.h"
#include "platform/emu/cue_sheet.h"
#include "platform/emu/dialect.h"
#include "platform/emu/drive_buffer.h"
#include "platform/emu/fault_script.h"
#include "platform/emu/medium.h"
#include "platform/emu/mode_pages.h"
#include "platform/emu/sector_store.h"
#include "platform/emu/subchannel.h"
#include "platform/emu/unit_config.h"

namespace emu {

struct Violation {
  uint8_t opcode = 0;
  Sense sense;
  std::string what;
};

// What the write commands carry from one command to the next.
struct WriteState {
  uint32_t blockLength = 2048;  // of the mode parameter block descriptor
  std::optional<CueLayout> cue;
  int32_t cueNext = 0;  // next block the host sends under the cue sheet
  std::optional<RawSessionCheck> raw;
  int32_t rawNext = 0;
  int64_t blocksWritten = 0;
  int32_t lastRead = 0;
};

class Unit {
 public:
  // Without a clock the unit asks for the process-wide current clock each
  // time, so a test's scoped fake clock reaches it too.
  explicit Unit(UnitConfig config, platform::Clock* clock = nullptr);
  ~Unit();
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  void Execute(Command& command);

  const UnitConfig& config() const { return config_; }
  // The disc as recorded; a test write leaves it alone.
  Medium& medium() { return disc_; }
  const std::vector<Violation>& violations() const { return violations_; }
  const std::vector<std::string>& subchannelFindings() const { return findings_; }
  CommandLog& log() { return log_; }
  FaultScript& faults() { return faults_; }
  ModePages& pages() { return pages_; }
  std::vector<uint8_t> ReadBlock(int32_t lba) const;
  uint64_t underruns() const { return underruns_; }
  // Why the unit cannot keep its disc where its image goes (a missing or
  // unwritable folder, a link among the image files, a refused state file);
  // empty when it can. A layer presents no unit with such a problem.
  const std::string& storageError() const { return storageError_; }
  // Where the disc in the unit keeps its image (a saved disc its own); empty
  // for a unit that keeps none.
  const std::string& imageBase() const { return imageBase_; }
  // Writes the state file and the .cue beside the image while this unit
  // holds it; false with storageError() set when they cannot be written.
  // Each is replaced at once, so a crash of this program leaves the disc as
  // it was after a track or as it is now. `onDisk` also flushes them to the
  // disk, as a drive has the disc for good once it closes a session or lets
  // it go; after every track that would cost more than the track's blocks.
  bool SaveImage(bool onDisk = false);

  // Done by hand, between commands.
  void OpenTray();
  void CloseTray();
  void Insert(const MediumSpec& spec);
  // Pulled off the bus (unplugged, powered off): from now on no command
  // reaches the unit, and the host answers every request for it as for an
  // address where no device is.
  void Unplug() { unplugged_ = true; }
  bool unplugged() const { return unplugged_; }
  // Vendor dialect modules answer before the MMC core.
  void AddDialect(std::unique_ptr<Dialect> dialect);

  // One writer per image: a command that changes the disc first takes the
  // image's lock, and keeps it until the session is closed or the unit is
  // let go (ALLOW MEDIUM REMOVAL, eject, another disc, the unit's end).
  // False, with the command answered, when another program holds it.
  bool TakeImage(Command& c);
  void ReleaseImage();

  // For the dialect modules.
  platform::Clock& clock() { return clock_ ? *clock_ : platform::CurrentClock(); }
  Medium& disc() { return simulation_ ? *simulation_ : disc_; }
  bool simulating() const { return simulation_.has_value(); }
  void BeginSimulation();
  void EndSimulation();
  SectorStore& store() { return store_; }
  WriteState& writeState() { return write_; }
  DriveBuffer* buffer() { return config_.speedModel ? &buffer_ : nullptr; }
  bool trayOpen() const { return trayOpen_; }
  bool hasMedium() const { return hasMedium_; }
  bool preventRemoval = false;
  // Not ready with `sense` until the clock reaches `untilMs`.
  void BusyUntil(uint64_t untilMs, const Sense& sense);
  // The sense a command that needs the disc gets now; none when ready.
  Sense ReadySense();
  // The sense REQUEST SENSE reports, with the failed command's INFORMATION
  // field when it had one.
  Sense TakeRequestSense(std::optional<uint32_t>* information);
  void NoteUnderrun() { ++underruns_; }
  // Keeps the findings of a raw session's sub-channel check and appends the
  // decoded report to <image>.subq.
  void AddRawCheck(const std::vector<std::string>& findings, const std::string& report);

  // Answers with at most `allocation` bytes of `bytes`.
  void Answer(Command& c, const uint8_t* bytes, size_t n, size_t allocation);
  void Fail(Command& c, const Sense& sense, std::optional<uint32_t> information = {});
  // A command that breaks the rules a drive enforces: refused as the drive
  // would refuse it, and remembered.
  void Violate(Command& c, const Sense& sense, std::string what);
  // A fault of the recorded disc that no command was refused for.
  void RecordViolation(uint8_t opcode, std::string what);
  // Blocks from `lba` on could not be stored: a medium error, as a drive
  // answers a write its disc did not take.
  void StorageFailed(Command& c, int32_t lba);

 private:
  void LoadMedium(const MediumSpec& spec);
  // The image's lock, and the disc another program left in it; false with
  // the command answered when the image cannot be had.
  bool LockImage(Command& c);
  // An empty .bin and the disc's state for a blank disc's first write.
  bool StartImageAfresh(Command& c);
  // A disc that holds no track is blank, whatever blocks a write that was
  // killed or stopped before it closed anything left on it (in the image,
  // and in the state of a session-at-once write): its next write starts
  // the image afresh.
  void ForgetUnclosedWrite();
  void ApplyFaults(Command& c, bool& answered);
  void Dispatch(Command& c);
  void LetGoAfter(const Command& c);
  void Log(const Command& c);

  UnitConfig config_;
  std::string imageBase_;
  std::string storageError_;
  // The state file's text as this unit last read or wrote it, to see that
  // another program changed the disc meanwhile.
  std::string loadedState_;
  // The state this unit last flushed to the disk while it holds the image;
  // empty when the files on the disk may be newer than that.
  std::string stateOnDisk_;
  std::optional<platform::FileLock> imageLock_;
  // A blank disc goes into the image only once this unit writes to it, so
  // a unit that never writes leaves the image as it found it; that first
  // write starts the image afresh.
  bool blankPending_ = false;
  // A lose_track fault fired for the command under way.
  bool loseTrackAfter_ = false;
  platform::Clock* clock_;  // null: the current clock
  ModePages pages_;
  Medium disc_;
  std::optional<Medium> simulation_;
  SectorStore store_;
  CommandLog log_;
  FaultScript faults_;
  DriveBuffer buffer_;
  WriteState write_;
  std::vector<std::unique_ptr<Dialect>> dialects_;
  std::vector<Violation> violations_;
  std::vector<std::string> findings_;
  bool trayOpen_ = false;
  bool hasMedium_ = false;
  bool unplugged_ = false;
  std::optional<Sense> unitAttention_;
  Sense requestSense_;
  std::optional<uint32_t> requestInformation_;
  uint64_t busyUntil_ = 0;
  Sense busySense_;
  uint64_t underruns_ = 0;
};

}  // namespace emu
