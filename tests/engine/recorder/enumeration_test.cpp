// The manager's drive enumeration against emulated buses: every adapter and
// target scanned, units of several models with the descriptor their text or
// their settings choose, an empty target, a disk, the lists and their
// lifetime; the autorun switch; and one command at a time on a unit that a
// scan probes while another thread reads it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/autorun.h"
#include "engine/core/manager.h"
#include "engine/drivers/driver_descriptor.h"
#include "platform/aspi.h"
#include "platform/clock.h"
#include "platform/emu/host.h"
#include "tests/devlib/device_test_bench.h"
#include "tests/engine/core/core_fakes.h"
#include "zelk/irecorder.h"

namespace zelk {
namespace {

emu::Host* g_host = nullptr;

uint32_t EmulatedSupportInfo() {
  return g_host->SupportInfo();
}
uint32_t EmulatedSend(void* srb) {
  return g_host->Send(srb);
}

emu::UnitConfig UnitAt(int adapter, int target, const char* vendor, const char* product,
                       int deviceType = 5) {
  emu::UnitConfig config = emu::DefaultUnit();
  config.hostAdapter = adapter;
  config.target = target;
  config.vendor = vendor;
  config.product = product;
  config.deviceType = deviceType;
  // An ATAPI channel with two places, and a SCSI adapter with eight.
  config.adapterId = adapter == 0 ? "ATAPI" : "SCSI";
  config.maxTargets = adapter == 0 ? 2 : 8;
  return config;
}

// Adapter 0: a recorder and a unit no table row knows. Adapter 1: recorders
// at targets 0, 5 and 7, a disk at 2, nothing at 1, 3, 4 and 6.
std::vector<emu::UnitConfig> MixedBus() {
  return {UnitAt(0, 0, "AOPEN", "CRW1232"),       UnitAt(0, 1, "NOBODY", "CD-RW 8X"),
          UnitAt(1, 0, "YAMAHA", "CRW2100S"),     UnitAt(1, 2, "DISKCO", "BIG DISK", 0),
          UnitAt(1, 5, "SONY", "CD-RW  CRX145E"), UnitAt(1, 7, "MITSUMI", "CR-2600TE")};
}

struct Listed {
  int adapter;
  int target;
  std::string label;  // the driver label up to its padding
  bool operator==(const Listed&) const = default;
  friend void PrintTo(const Listed& l, std::ostream* os) {
    *os << l.adapter << ":" << l.target << " " << l.label;
  }
};

std::string Trimmed(const char* text) {
  std::string s(text);
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

template <class Unit>
Listed Describe(Unit* unit) {
  drivers::DeviceInfoRecord info{};
  EXPECT_TRUE(unit->GetDeviceInfo(&info));
  return {info.hostAdapter, info.target, Trimmed(info.driverLabel)};
}

int32_t CountOf(IObject* object) {
  object->AddRef();
  return object->Release();
}

class EnumerationTest : public ::testing::Test {
 protected:
  EnumerationTest() {
    std::filesystem::create_directories(folder_ + "/settings");
    setenv("VELMORIA_CONFIG_DIR", (folder_ + "/settings").c_str(), 1);
  }
  ~EnumerationTest() override {
    manager_.reset();
    CleanupManager();
    UnloadAspiLibrary();
    g_host = nullptr;
    unsetenv("VELMORIA_CONFIG_DIR");
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override {
    // The manager's teardown closes the units it still lists.
    manager_.reset();
    CleanupManager();
    for (emu::Unit* unit : host_.units())
      for (const emu::Violation& violation : unit->violations())
        ADD_FAILURE() << unit->config().product << " " << std::hex << int{violation.opcode} << ": "
                      << violation.what;
  }

  void Start(const std::vector<emu::UnitConfig>& units, SendASPI32CommandFn send = &EmulatedSend) {
    for (emu::UnitConfig config : units)
      host_.AddUnit(std::move(config));
    g_host = &host_;
    InstallAspiEntryPoints({&EmulatedSupportInfo, send, nullptr});
    GetAspiManager().Init(false);
    CreateManager(kIdManager, manager_.put_void());
  }

  void SetDriveValue(const std::string& unit, const std::string& name, const std::string& text) {
    ASSERT_TRUE(store_
                    .SetString(platform::Hive::kLocalMachine,
                               platform::KeyPath("SOFTWARE\\Velmoria\\DRIVER1").Child(unit), name,
                               text)
                    .ok());
  }

  std::vector<Listed> Devices() {
    std::vector<Listed> listed;
    for (int32_t i = 0; i < manager_->GetDeviceCount(); ++i)
      listed.push_back(Describe(adopt(manager_->GetDevice(i)).get()));
    return listed;
  }
  std::vector<Listed> Recorders() {
    std::vector<Listed> listed;
    for (int32_t i = 0; i < manager_->GetRecorderCount(); ++i)
      listed.push_back(Describe(adopt(manager_->GetRecorder(i)).get()));
    return listed;
  }

  std::string folder_ = devlib_test::MakeTestFolder();
  // Nothing lands in the current folder; a private one keeps anything stray
  // out of the build tree.
  devlib_test::CurrentFolder inFolder_{folder_};
  devlib_test::ScopedStateFolder stateFolder_{folder_ + "/state"};
  platform::FakeClock clock_;
  platform::ScopedClock scopedClock_{clock_};
  emu::Host host_{&clock_};
  platform::SettingsStore store_{folder_ + "/settings"};
  Ref<IManager> manager_;
};

TEST_F(EnumerationTest, EveryAdapterAndTargetIsScanned) {
  Start(MixedBus());
  EXPECT_EQ(manager_->GetDeviceCount(), 0);
  ASSERT_TRUE(manager_->EnumerateDevices());

  // The label is the descriptor's short name and the model the device
  // library identified; units without a driver number are listed as devices
  // only.
  const std::vector<Listed> devices = {
      {0, 0, "MMC-CW-DRVTEAC_CD_512EB"},   {0, 1, "DEF-DRVDEFAULTDRV"},
      {1, 0, "MMC-CW2-DRVYAMAHACRW2100E"}, {1, 2, "DEF-DRVDEFAULTDRV"},
      {1, 5, "CW2-DRVSONYCRX145E"},        {1, 7, "CW-DRVATAPIRECORDER"},
  };
  EXPECT_EQ(Devices(), devices);
  EXPECT_EQ(Recorders(), (std::vector<Listed>{devices[0], devices[2], devices[4], devices[5]}));
  EXPECT_EQ(manager_->GetSpareListCount(), 0);

  // A recorder entry is the same unit as its device entry.
  Ref<IRecorder> recorder = adopt(manager_->GetRecorder(0));
  Ref<IDevice> device = adopt(manager_->GetDevice(0));
  EXPECT_EQ(recorder.query<IDevice>(kIdDevice).get(), device.get());
  drivers::WriterCapsRecord caps{};
  ASSERT_TRUE(recorder->GetWriterCaps(&caps));
  ASSERT_NE(caps.writeSpeeds, nullptr);
  EXPECT_NE(caps.writeSpeeds[0], 0);

  // The device library wrote the line of the last CD unit it identified.
  std::ifstream list(folder_ + "/state/devicelist_cdr.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(list), {}), "MITSUMI CR-2600TE\n");
}

TEST_F(EnumerationTest, TheSystemInformationMapsEveryListedUnit) {
  // The processor clock is measured against a running clock.
  clock_.SetAutoAdvance(1);
  Start(MixedBus());
  Ref<IString> text = adopt(manager_->GetSystemInformation());
  ASSERT_TRUE(text);
  const std::string report = text->GetText();
  ASSERT_GT(manager_->GetDeviceCount(), 0);
  for (int32_t i = 0; i < manager_->GetDeviceCount(); ++i) {
    drivers::DeviceInfoRecord info{};
    ASSERT_TRUE(adopt(manager_->GetDevice(i))->GetDeviceInfo(&info));
    EXPECT_NE(report.find(info.vendorProduct), std::string::npos) << info.vendorProduct;
  }
}

TEST_F(EnumerationTest, IndexesOutsideTheListsAnswerNull) {
  Start(MixedBus());
  ASSERT_TRUE(manager_->EnumerateDevices());
  const int32_t devices = manager_->GetDeviceCount();
  const int32_t recorders = manager_->GetRecorderCount();
  for (const int32_t index : {-1, recorders, 1000})
    EXPECT_EQ(manager_->GetRecorder(index), nullptr) << index;
  for (const int32_t index : {-1, devices, 1000})
    EXPECT_EQ(manager_->GetDevice(index), nullptr) << index;
  for (const int32_t index : {-1, 0, 1})
    EXPECT_EQ(manager_->GetSpareListItem(index), nullptr) << index;
}

TEST_F(EnumerationTest, ABusWithoutUnitsGivesEmptyListsAndSuccess) {
  Start({});
  EXPECT_TRUE(manager_->EnumerateDevices());
  EXPECT_EQ(manager_->GetDeviceCount(), 0);
  EXPECT_EQ(manager_->GetRecorderCount(), 0);
}

TEST_F(EnumerationTest, AUnitThatCannotBeOpenedIsLeftOut) {
  // The scan's probe gets its answer; the driver's own inquiry at open time
  // does not.
  emu::UnitConfig failing = UnitAt(0, 0, "AOPEN", "CRW1232");
  std::string error;
  const auto rule = emu::ParseFaultRule("op 12 #2 check 5/24/00 times 9", &error);
  ASSERT_TRUE(rule) << error;
  failing.faults.push_back(*rule);
  Start({failing, UnitAt(0, 1, "NOBODY", "CD-RW 8X")});
  ASSERT_TRUE(manager_->EnumerateDevices());
  EXPECT_EQ(Devices(), (std::vector<Listed>{{0, 1, "DEF-DRVDEFAULTDRV"}}));
  EXPECT_EQ(manager_->GetRecorderCount(), 0);
  int inquiries = 0;
  for (const std::string& line : host_.FindUnit(0, 0)->log().lines())
    inquiries += line.starts_with("12") ? 1 : 0;
  EXPECT_GE(inquiries, 2);
}

// A scan asks each unit for its inquiry data once to learn what it is, and
// its driver once more when it opens the unit: no more.
TEST_F(EnumerationTest, EachUnitIsAskedForItsInquiryDataAtMostTwice) {
  Start(MixedBus());
  ASSERT_TRUE(manager_->EnumerateDevices());
  ASSERT_EQ(manager_->GetDeviceCount(), 6);
  for (emu::Unit* unit : host_.units()) {
    SCOPED_TRACE(unit->config().product);
    int inquiries = 0;
    for (const std::string& line : unit->log().lines())
      inquiries += line.starts_with("12 ") ? 1 : 0;
    EXPECT_GE(inquiries, 1);
    EXPECT_LE(inquiries, 2);
  }
}

TEST_F(EnumerationTest, TheDriveListNamesTheLastCdUnitIdentified) {
  Start({UnitAt(0, 0, "AOPEN", "CRW1232"), UnitAt(0, 1, "DISKCO", "BIG DISK", 0)});
  ASSERT_TRUE(manager_->EnumerateDevices());
  EXPECT_EQ(manager_->GetDeviceCount(), 2);
  std::ifstream list(folder_ + "/state/devicelist_cdr.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(list), {}), "AOPEN   CRW1232\n");
}

TEST_F(EnumerationTest, PerDriveSettingsChooseTheDriver) {
  // The CD units' keys are their texts without the trailing blanks, the same
  // keys the device library reads.
  SetDriveValue("NOBODY  CD-RW 8X", "Device", "YAMAHACRW2100E");
  ASSERT_TRUE(
      store_
          .SetDword(platform::Hive::kLocalMachine,
                    platform::KeyPath("SOFTWARE\\velmoria\\DRIVER1").Child("AOPEN   CRW1232"),
                    "FORCECWDRV", 1)
          .ok());
  Start({UnitAt(0, 0, "AOPEN", "CRW1232"), UnitAt(0, 1, "NOBODY", "CD-RW 8X")});
  ASSERT_TRUE(manager_->EnumerateDevices());
  EXPECT_EQ(Recorders(), (std::vector<Listed>{{0, 0, "CW-DRVTEAC_CD_512EB"},
                                              {0, 1, "MMC-CW2-DRVYAMAHACRW2100E"}}));
}

TEST_F(EnumerationTest, ARescanReplacesTheUnitsAndAKeptOneStillWorks) {
  Start(MixedBus());
  const int32_t idle = CountOf(manager_.get());
  ASSERT_TRUE(manager_->EnumerateDevices());
  const int32_t perUnit = (CountOf(manager_.get()) - idle) / manager_->GetDeviceCount();
  ASSERT_GT(perUnit, 0);
  Ref<IRecorder> kept = adopt(manager_->GetRecorder(0));
  Ref<IMessageSource> keptSource = kept.query<IMessageSource>(kIdMessageSource);

  ASSERT_TRUE(manager_->EnumerateDevices());
  EXPECT_EQ(manager_->GetDeviceCount(), 6);
  for (int32_t i = 0; i < manager_->GetRecorderCount(); ++i)
    EXPECT_NE(adopt(manager_->GetRecorder(i)).get(), kept.get());
  // The units of the first scan are gone but the kept one.
  EXPECT_EQ(CountOf(manager_.get()), idle + 7 * perUnit);
  EXPECT_EQ(Describe(kept.get()), (Listed{0, 0, "MMC-CW-DRVTEAC_CD_512EB"}));
  EXPECT_TRUE(kept->LockTray(true));
  EXPECT_TRUE(kept->LockTray(false));

  // It left the hub with the first scan: the client's filters reach only the
  // units listed now.
  Ref<IRecorder> listed = adopt(manager_->GetRecorder(0));
  manager_.query<IMessageSource>(kIdMessageSource)->SetKindFiltered(MessageKind::Debug, true);
  EXPECT_TRUE(listed.query<IMessageSource>(kIdMessageSource)->IsKindFiltered(MessageKind::Debug));
  EXPECT_FALSE(keptSource->IsKindFiltered(MessageKind::Debug));

  keptSource.reset();
  kept.reset();
  listed.reset();
  EXPECT_EQ(CountOf(manager_.get()), idle + 6 * perUnit);
}

TEST_F(EnumerationTest, TheAutorunSwitchHasNothingToChangeHere) {
  Start({});
  EXPECT_TRUE(manager_->RestoreAutorun());
  EXPECT_FALSE(manager_->DisableAutorun());
  EXPECT_TRUE(manager_->RestoreAutorun());
}

// The autorun switch over settings of the other system family and of the NT
// family, with writes that can be refused.
class StoreAutorunSettings final : public AutorunSettings {
 public:
  StoreAutorunSettings(platform::SettingsStore store, AutorunFamily family)
      : store_(std::move(store)), family_(family) {}
  AutorunFamily Family() const override { return family_; }
  bool ReadNumber(const platform::KeyPath& key, std::string_view name, uint32_t* value) override {
    return store_.GetDword(platform::Hive::kLocalMachine, key, name, value).ok();
  }
  bool WriteNumber(const platform::KeyPath& key, std::string_view name, uint32_t value) override {
    ++writes;
    if (refuseWrites || key.ToString() == refusedKey)
      return false;
    return store_.SetDword(platform::Hive::kLocalMachine, key, name, value).ok();
  }
  platform::SettingsStatus ListSubkeys(const platform::KeyPath& key,
                                       std::vector<std::string>* names) override {
    return store_.ListSubkeys(platform::Hive::kLocalMachine, key, names);
  }

  bool refuseWrites = false;
  std::string refusedKey;
  int writes = 0;

 private:
  platform::SettingsStore store_;
  AutorunFamily family_;
};

class AutorunSwitchTest : public ::testing::Test {
 protected:
  ~AutorunSwitchTest() override { std::filesystem::remove_all(folder_); }

  AutorunSwitch Make(AutorunFamily family) {
    auto settings = std::make_unique<StoreAutorunSettings>(store_, family);
    settings_ = settings.get();
    return AutorunSwitch(std::move(settings));
  }
  void SetNumber(const char* key, const char* name, uint32_t value) {
    ASSERT_TRUE(store_.SetDword(platform::Hive::kLocalMachine, key, name, value).ok());
  }
  std::optional<uint32_t> Number(const char* key, const char* name) {
    uint32_t value = 0;
    if (!store_.GetDword(platform::Hive::kLocalMachine, key, name, &value).ok())
      return std::nullopt;
    return value;
  }

  std::string folder_ = devlib_test::MakeTestFolder();
  platform::SettingsStore store_{folder_};
  StoreAutorunSettings* settings_ = nullptr;
};

constexpr char kCdrom[] = "SYSTEM\\CurrentControlSet\\Services\\Cdrom";

TEST_F(AutorunSwitchTest, NtFamilySwitchesTheServiceValueAndWritesItBack) {
  AutorunSwitch sw = Make(AutorunFamily::kNt);
  EXPECT_TRUE(sw.Restore());
  EXPECT_EQ(settings_->writes, 0);
  EXPECT_FALSE(sw.Disable());  // no value to switch off
  SetNumber(kCdrom, "Autorun", 1);
  ASSERT_TRUE(sw.Disable());
  EXPECT_EQ(Number(kCdrom, "Autorun"), 0u);
  // While saved, a second switch saves nothing new.
  SetNumber(kCdrom, "Autorun", 5);
  EXPECT_TRUE(sw.Disable());
  EXPECT_EQ(Number(kCdrom, "Autorun"), 5u);
  // A refused write keeps the value to try again.
  settings_->refuseWrites = true;
  EXPECT_FALSE(sw.Restore());
  settings_->refuseWrites = false;
  EXPECT_TRUE(sw.Restore());
  EXPECT_EQ(Number(kCdrom, "Autorun"), 1u);
  const int writes = settings_->writes;
  EXPECT_TRUE(sw.Restore());
  EXPECT_EQ(settings_->writes, writes);
}

TEST_F(AutorunSwitchTest, OtherFamilySwitchesEveryDeviceKeyThatHasTheValue) {
  SetNumber("Enum\\SCSI\\CDROM1\\0", "AutoInsertNotification", 1);
  SetNumber("Enum\\SCSI\\CDROM1\\1", "Other", 7);
  SetNumber("Enum\\ESDI\\DISK\\0", "AutoInsertNotification", 3);
  // Only three levels below Enum count.
  SetNumber("Enum\\SCSI\\CDROM1", "AutoInsertNotification", 9);
  SetNumber("Enum\\SCSI\\CDROM1\\0\\deeper", "AutoInsertNotification", 9);
  AutorunSwitch sw = Make(AutorunFamily::kOther);
  ASSERT_TRUE(sw.Disable());
  EXPECT_EQ(Number("Enum\\SCSI\\CDROM1\\0", "AutoInsertNotification"), 0u);
  EXPECT_EQ(Number("Enum\\ESDI\\DISK\\0", "AutoInsertNotification"), 0u);
  EXPECT_EQ(Number("Enum\\SCSI\\CDROM1\\1", "AutoInsertNotification"), std::nullopt);
  EXPECT_EQ(Number("Enum\\SCSI\\CDROM1", "AutoInsertNotification"), 9u);
  EXPECT_EQ(Number("Enum\\SCSI\\CDROM1\\0\\deeper", "AutoInsertNotification"), 9u);

  // Of two saved values one cannot be written: it stays saved and the next
  // restore writes it alone.
  settings_->refusedKey = "Enum\\ESDI\\DISK\\0";
  settings_->writes = 0;
  EXPECT_FALSE(sw.Restore());
  EXPECT_EQ(settings_->writes, 2);
  EXPECT_EQ(Number("Enum\\SCSI\\CDROM1\\0", "AutoInsertNotification"), 1u);
  EXPECT_EQ(Number("Enum\\ESDI\\DISK\\0", "AutoInsertNotification"), 0u);
  settings_->refusedKey.clear();
  settings_->writes = 0;
  EXPECT_TRUE(sw.Restore());
  EXPECT_EQ(settings_->writes, 1);
  EXPECT_EQ(Number("Enum\\ESDI\\DISK\\0", "AutoInsertNotification"), 3u);
  EXPECT_EQ(Number("Enum\\SCSI\\CDROM1\\1", "AutoInsertNotification"), std::nullopt);
  EXPECT_TRUE(sw.Restore());
  EXPECT_EQ(settings_->writes, 1);
}

// Counts, per unit, the requests that are inside the layer at the same time.
struct InFlight {
  std::mutex mutex;
  std::map<std::pair<int, int>, int> count;
  std::atomic<int> overlaps{0};
  std::atomic<int> commands{0};
};
InFlight* g_inFlight = nullptr;

uint32_t CheckedSend(void* srb) {
  const auto* block = static_cast<const SRB_ExecSCSICmd*>(srb);
  // A device type query and a command block address one unit; both carry
  // adapter and target at the same places.
  const bool toUnit = block->command == SC_EXEC_SCSI_CMD || block->command == SC_GET_DEV_TYPE;
  const std::pair<int, int> unit{block->hostAdapter, block->target};
  if (toUnit) {
    std::lock_guard lock(g_inFlight->mutex);
    if (++g_inFlight->count[unit] > 1)
      ++g_inFlight->overlaps;
    ++g_inFlight->commands;
  }
  // Widens the window in which a second thread could slip in.
  std::this_thread::yield();
  const uint32_t status = g_host->Send(srb);
  if (toUnit) {
    std::lock_guard lock(g_inFlight->mutex);
    --g_inFlight->count[unit];
  }
  return status;
}

// Audio in which every 32-bit word tells block and word apart.
std::vector<uint8_t> AudioBlock(int32_t lba) {
  std::vector<uint8_t> block(emu::kSectorBytes);
  for (uint32_t word = 0; word < emu::kSectorBytes / 4; ++word) {
    const uint32_t value = (static_cast<uint32_t>(lba) << 10) ^ word;
    std::memcpy(&block[word * 4], &value, 4);
  }
  return block;
}

// A finalized disc with one audio track of `blocks` blocks from address 0.
void RecordAudioDisc(emu::Unit& unit, int32_t blocks) {
  emu::Medium& disc = unit.medium();
  emu::Track& track = disc.openTrack(emu::TrackMode::Audio, 0);
  ASSERT_EQ(track.start, 0);
  for (int32_t lba = 0; lba < blocks; ++lba)
    unit.store().Write(lba, AudioBlock(lba).data());
  disc.markWritten(0, blocks);
  track.length = blocks;
  disc.closeSession(true);
}

class EnumerationThreads : public EnumerationTest {
 protected:
  EnumerationThreads() { g_inFlight = &inFlight_; }
  ~EnumerationThreads() override { g_inFlight = nullptr; }

  InFlight inFlight_;
};

TEST_F(EnumerationThreads, AScanNeverSendsToAUnitBetweenAnotherThreadsCommands) {
  constexpr int32_t kBlocks = 40;
  constexpr uint32_t kPerRead = 4;
  std::vector<emu::UnitConfig> units = MixedBus();
  Start(units, &CheckedSend);
  RecordAudioDisc(*host_.FindUnit(0, 0), kBlocks);
  ASSERT_TRUE(manager_->EnumerateDevices());
  Ref<IDevice> reader = adopt(manager_->GetDevice(0));
  ASSERT_EQ(Describe(reader.get()).target, 0);

  std::atomic<bool> scanning{true};
  std::atomic<int> reads{0};
  std::atomic<int> wrongReads{0};
  testing::RunWithWatchdog(std::chrono::seconds(60), [&] {
    std::thread readerThread([&] {
      std::vector<uint8_t> buffer(kPerRead * emu::kSectorBytes);
      for (int32_t i = 0; scanning || i < 8; ++i) {
        const int32_t lba = i % (kBlocks - static_cast<int32_t>(kPerRead));
        const drivers::ReadBlocksRequest request{static_cast<uint32_t>(lba), kPerRead,
                                                 drivers::kSectorCdda, drivers::kFieldUserData};
        uint32_t bytes = 0;
        uint32_t perSector = 0;
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        const bool read = reader->ReadBlocks(buffer.data(), static_cast<uint32_t>(buffer.size()),
                                             &request, &bytes, &perSector);
        bool right = read && bytes == buffer.size();
        for (uint32_t b = 0; right && b < kPerRead; ++b)
          right = std::memcmp(&buffer[b * emu::kSectorBytes], AudioBlock(lba + b).data(),
                              emu::kSectorBytes) == 0;
        ++reads;
        if (!right)
          ++wrongReads;
      }
    });
    for (int scan = 0; scan < 4; ++scan)
      EXPECT_TRUE(manager_->EnumerateDevices());
    scanning = false;
    readerThread.join();
  });
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(wrongReads.load(), 0);
  EXPECT_GT(inFlight_.commands.load(), 0);
  EXPECT_EQ(inFlight_.overlaps.load(), 0);
  EXPECT_EQ(manager_->GetDeviceCount(), 6);
}

}  // namespace
}  // namespace zelk
