/*
 * Looks up a command by its opcode and makes the checks that the handlers share before one of them
 * runs. Execute scans a constant table and passes the matching entry to Run, which tests the CDB
 * length, the data direction and, where the entry asks for it, the readiness of the disc, in that
 * order. The first check that fails ends the command with its sense. Execute returns false only
 * for an opcode that is not in the table; a refused command still counts as handled. The class
 * holds no state of its own.
 */
#include "platform/emu/mmc_core.h"

#include "platform/emu/mmc_commands.h"

namespace emu {

namespace {

// Disc makes Run refuse the command unless ReadySense is good. Handlers marked Nothing also run
// with no disc or an open tray and must check for themselves what they need.
enum class Needs : uint8_t { Nothing, Disc };

struct MmcCommand {
  uint8_t opcode;
  // The least length accepted; a longer CDB passes.
  uint8_t cdbLength;
  DataDirection direction;
  Needs needs;
  void (*run)(Unit&, Command&);
};

using D = DataDirection;

// The first entry with a matching opcode wins, so each opcode may appear only once.
constexpr MmcCommand kCommands[] = {
    {0x00, 6, D::None, Needs::Disc, mmc::TestUnitReady},
    {0x01, 6, D::None, Needs::Nothing, mmc::RezeroUnit},
    {0x03, 6, D::In, Needs::Nothing, mmc::RequestSense},
    {0x12, 6, D::In, Needs::Nothing, mmc::Inquiry},
    {0x15, 6, D::Out, Needs::Nothing, mmc::ModeSelect6},
    {0x1A, 6, D::In, Needs::Nothing, mmc::ModeSense6},
    {0x1B, 6, D::None, Needs::Nothing, mmc::StartStopUnit},
    {0x1E, 6, D::None, Needs::Nothing, mmc::PreventAllow},
    {0x25, 10, D::In, Needs::Disc, mmc::ReadCapacity},
    {0x28, 10, D::In, Needs::Disc, mmc::Read10},
    {0x2A, 10, D::Out, Needs::Disc, mmc::Write10},
    {0x35, 10, D::None, Needs::Disc, mmc::SynchronizeCache},
    {0x42, 10, D::In, Needs::Disc, mmc::ReadSubChannel},
    {0x43, 10, D::In, Needs::Disc, mmc::ReadToc},
    {0x46, 10, D::In, Needs::Nothing, mmc::GetConfiguration},
    {0x51, 10, D::In, Needs::Disc, mmc::ReadDiscInformation},
    {0x52, 10, D::In, Needs::Disc, mmc::ReadTrackInformation},
    {0x55, 10, D::Out, Needs::Nothing, mmc::ModeSelect10},
    {0x5A, 10, D::In, Needs::Nothing, mmc::ModeSense10},
    {0x5B, 10, D::None, Needs::Disc, mmc::CloseTrackSession},
    {0x5C, 10, D::In, Needs::Nothing, mmc::ReadBufferCapacity},
    {0x5D, 10, D::Out, Needs::Disc, mmc::SendCueSheet},
    {0xA8, 12, D::In, Needs::Disc, mmc::Read12},
    {0xAA, 12, D::Out, Needs::Disc, mmc::Write12},
    {0xBB, 12, D::None, Needs::Nothing, mmc::SetCdSpeed},
    {0xBE, 12, D::In, Needs::Disc, mmc::ReadCd},
};

class MmcCore final : public Dialect {
 public:
  bool Execute(Unit& u, Command& c) override {
    for (const auto& command : kCommands) {
      if (command.opcode == c.cdb[0]) {
        Run(command, u, c);
        return true;
      }
    }
    return false;
  }

 private:
  static void Run(const MmcCommand& command, Unit& u, Command& c) {
    // This comes first because the handlers index the CDB up to this length without checking it
    // again.
    if (c.cdbLength < command.cdbLength) {
      u.Fail(c, sense::kInvalidFieldInCdb);
      return;
    }
    // A request that moves data the wrong way would hang or corrupt a real
    // bus; the transport must never send one.
    const bool wrongWay = c.length > 0 && c.direction != command.direction;
    // A command with no bytes to move passes whatever direction it names.
    if (wrongWay) {
      u.Violate(c, sense::kDataPhaseError, "data direction does not fit the command");
      return;
    }
    if (command.needs == Needs::Disc) {
      const Sense ready = u.ReadySense();
      if (!ready.good()) {
        u.Fail(c, ready);
        return;
      }
    }
    command.run(u, c);
  }
};

}  // namespace

std::unique_ptr<Dialect> MakeMmcCore() {
  return std::make_unique<MmcCore>();
}

}  // namespace emu
