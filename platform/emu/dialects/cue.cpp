#include "platform/emu/dialects/cue.h"

#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"
#include "platform/emu/profiles.h"

namespace emu {

namespace {

class CueDialect final : public Dialect {
 public:
  bool Execute(Unit& u, Command& c) override {
    const uint8_t opcode = c.cdb[0];
    if (opcode == 0x5D) {
      pregapMade_ = false;
      return false;
    }
    if (opcode != 0x2A && opcode != 0xAA)
      return false;
    WriteState& ws = u.writeState();
    if (u.pages().writeType() != kSessionAtOnce || !ws.cue)
      return false;
    const Sense ready = u.ReadySense();
    if (!ready.good()) {
      u.Fail(c, ready);
      return true;
    }
    const bool twelve = opcode == 0xAA;
    const auto lba = static_cast<int32_t>(Get32(c.cdb + 2));
    const auto count = static_cast<int32_t>(twelve ? Get32(c.cdb + 6) : Get16(c.cdb + 7));
    if (u.config().pregapByEmptyWrite) {
      if (c.length == 0 && count > 0) {
        MakePregap(u, c, lba, count);
        return true;
      }
      if (count > 0 && !pregapMade_) {
        u.Violate(c, sense::kCommandSequenceError,
                  "data before the unit was asked to make the first pregap");
        return true;
      }
    }
    if (!u.config().finishesSession)
      return false;
    twelve ? mmc::Write12(u, c) : mmc::Write10(u, c);
    if (!c.check && ws.cue && ws.cueNext >= ws.cue->leadOut) {
      mmc::EndCueSheetSession(u, c);
      u.BusyUntil(u.clock().NowMs() + static_cast<uint64_t>(u.config().selfFixationSeconds) * 1000,
                  sense::kOperationInProgress);
    }
    return true;
  }

 private:
  // The stretch asked for must be exactly the first track's pregap that the
  // cue sheet leaves to the unit.
  void MakePregap(Unit& u, Command& c, int32_t lba, int32_t count) {
    const CueSegment& first = u.writeState().cue->segments.front();
    if (pregapMade_ || first.hostData || lba != first.first || lba + count != first.end) {
      u.Violate(c, sense::kInvalidFieldInCdb,
                "a write without data at " + std::to_string(lba) + " for " + std::to_string(count) +
                    " blocks is not the first pregap the unit makes");
      return;
    }
    pregapMade_ = true;
  }

  bool pregapMade_ = false;
};

// The habits below are what the family's classes rely on.

// Units that take a fresh page 05 from the host: nothing beyond the core.
void PlainUnit(UnitConfig&) {}

// The LG units close the session by themselves once the last block of the
// cue sheet is written; their class sends no command for it and only waits.
void SelfClosingUnit(UnitConfig& u) {
  u.dialect = "cue";
  u.finishesSession = true;
}

// The "CD-Writer" units load their tray; the class asks the product name.
void WriterUnit(UnitConfig& u) {
  u.loadsTray = true;
}

// The Yamaha units keep a page 05 of 0x36 bytes without the saveable bit,
// which their class reads, changes and sends back whole; in session-at-once
// they size blocks by the cue sheet, not by the page's block type the class
// leaves as it was; and they make the first pregap when asked by a WRITE
// that carries no data.
void YamahaUnit(UnitConfig& u) {
  u.dialect = "cue";
  u.page05Length = 0x36;
  u.saveablePages = false;
  u.cueBlockSizes = true;
  u.pregapByEmptyWrite = true;
}

constexpr UnitProfile kProfiles[] = {
    {"Dev_NEC_NR7500A", "_NEC", "NR-7500A", &PlainUnit},
    {"Dev_LG8120B", "LG", "CD-RW CED-8120B", &SelfClosingUnit},
    {"Dev_TDK_CDRW161040X", "TDK", "CDRW161040X", &PlainUnit},
    {"Dev_Samsung_SW408B", "SAMSUNG", "CD-R/RW SW-408B", &PlainUnit},
    {"Dev_LiteOn_Ltr_12101B", "LITE-ON", "LTR-12101B", &PlainUnit},
    {"Dev_Generic_CRD_BP1400P", "GENERIC", "CRD-BP1400P", &PlainUnit},
    {"Dev_Waitec_WT3284", "WAITEC", "CD-R   WT3284", &PlainUnit},
    {"Dev_YAMAHA_CRW2100E", "YAMAHA", "CRW2100E", &PlainUnit},
    {"Dev_Teac_CD_512EB", "AOPEN", "CRW1232", &PlainUnit},
    {"Dev_LG8042B", "LG", "CD-RW CED-8042B", &SelfClosingUnit},
    {"Dev_Phi_Pca460", "PHILIPS", "PCA460RW", &PlainUnit},
    {"Dev_HP8100", "HP", "CD-Writer+ 8100", &WriterUnit},
    {"Dev_Yamaha401", "YAMAHA", "CDR401", &YamahaUnit},
    {"Dev_YamahaCRW4001", "YAMAHA", "CRW2216E", &YamahaUnit},
    {"Dev_MP7040A", "RICOH", "CD-R/RW MP7040A", &PlainUnit},
    {"Dev_SonyCRX160E", "SONY", "CD-RW  CRX160E", &PlainUnit},
    {"Dev_SonyCRX145E", "SONY", "CD-RW  CRX145E", &PlainUnit},
    {"Dev_SonyCRX140E", "SONY", "CD-RW  CRX140E", &PlainUnit},
    {"Dev_SonyCRX100", "SONY", "CD-RW  CRX100E", &PlainUnit},
};

}  // namespace

std::unique_ptr<Dialect> MakeCueDialect() {
  return std::make_unique<CueDialect>();
}

std::span<const UnitProfile> CueProfiles() {
  return kProfiles;
}

}  // namespace emu
