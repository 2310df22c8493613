/*
 * Checks the system report, the CPU record and the clock-speed measurement against a pretended
 * machine, so the expected figures do not depend on the host. The fixture puts a fake clock, fake
 * machine facts and a fake program path in place through scoped objects; a test fills in the facts
 * and then asks for the report, the record or the speed. The fake counter is computed from the
 * fake clock, and looking at that clock moves it, so a measurement and the test's own checks both
 * use up pretended milliseconds. The installed SCSI layer is shared state, which the fixture
 * unloads before and after each test.
 */
#include "engine/core/system_information.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/manager.h"
#include "engine/devlib/aspi_transport.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/system_facts.h"

namespace zelk {
namespace {

using drivers::DeviceInfoRecord;

class FakeFacts final : public platform::SystemFacts {
 public:
  std::optional<platform::CpuIdentity> Cpu() override { return cpu; }
  // Calling an empty std::function throws, so a test that sets no counter reads 0 instead.
  uint64_t ReadTimeStampCounter() override { return counter ? counter() : 0; }
  std::optional<platform::OsIdentity> OperatingSystem() override { return os; }
  platform::MemoryTotals Memory() override { return memory; }
  std::string LoadedLibraryExporting(const char* symbol) override {
    // Only this symbol can lead to the layer's file; for an empty answer the report names the
    // program file.
    return std::strcmp(symbol, "SendASPI32Command") == 0 ? layer_file : "";
  }

  std::optional<platform::CpuIdentity> cpu;
  std::function<uint64_t()> counter;
  std::optional<platform::OsIdentity> os;
  platform::MemoryTotals memory;
  std::string layer_file;
};

const char* SgLayerDescription() {
  return "SG_IO layer: 2 units";
}

// Starts from a zeroed record. string_view::copy writes no terminator, so each text is cut one
// byte short of its field and the zero already there ends it.
DeviceInfoRecord Unit(uint8_t host, uint8_t target, uint8_t type, const char* vendor_product,
                      const char* revision, uint8_t version, const char* label) {
  DeviceInfoRecord unit{};
  unit.hostAdapter = host;
  unit.target = target;
  unit.deviceType = type;
  std::string_view(vendor_product).copy(unit.vendorProduct, sizeof(unit.vendorProduct) - 1);
  std::string_view(revision).copy(unit.revision, sizeof(unit.revision) - 1);
  unit.inquiryVersion = version;
  std::string_view(label).copy(unit.driverLabel, sizeof(unit.driverLabel) - 1);
  return unit;
}

// A fake clock that moves on with every look at it, a pretended program file
// and no SCSI layer, unless a test installs one.
class SystemInformationTest : public ::testing::Test {
 protected:
  SystemInformationTest() {
    // Without the step, code that polls the clock until a time has passed would see no time pass.
    clock_.SetAutoAdvance(1);
    UnloadAspiLibrary();
  }
  void TearDown() override { UnloadAspiLibrary(); }

  // The counter runs at counts_per_ms along the fake clock, from base.
  void CountAt(uint64_t counts_per_ms, uint64_t base = 0) {
    facts_.cpu = platform::CpuIdentity{"GenuineIntel", 0x000006F6, true};
    // A counter read looks at the clock too, so it costs one fake millisecond itself.
    facts_.counter = [this, counts_per_ms, base] { return base + clock_.NowMs() * counts_per_ms; };
  }

  platform::FakeClock clock_{1000};
  // Each scope object is declared after the fake it is given, so it is destroyed before that fake.
  platform::ScopedClock clock_scope_{clock_};
  FakeFacts facts_;
  platform::ScopedSystemFacts facts_scope_{facts_};
  platform::ScopedProgramFile program_{"/opt/velmoria/bin/rivolet"};
  CpuClock cpu_clock_;
};

TEST_F(SystemInformationTest, ReportDescribesMachineLayerAndDriveMap) {
  CountAt(2000000);
  facts_.os = platform::OsIdentity{"Debian GNU/Linux 12 (bookworm)", "Linux", "6.1.0-18-amd64",
                                   "#1 SMP Debian 6.1.76-1", "x86_64"};
  // Both beyond what a signed 32-bit figure could show.
  facts_.memory = {8589934592 + 1023, uint64_t{1} << 47};
  facts_.layer_file = "/opt/velmoria/lib/libzelk_aspi_sg.so";
  InstallAspiEntryPoints({nullptr, nullptr, SgLayerDescription});

  DeviceInfoRecord unterminated = Unit(0, 0, 5, "", "1.0A", 0, "DEF-DRVGeneric");
  // The 25 and 5 copied bytes contain no terminator. The expected row shows exactly these bytes,
  // so the report must stop at the end of the text instead of searching for a zero.
  std::memcpy(unterminated.vendorProduct, "HL-DT-ST DVDRAM GH24NSD1XX", 25);
  std::memcpy(unterminated.revision, "1.0AZ", 5);
  const std::vector<DeviceInfoRecord> drives = {
      Unit(1, 4, 5, "PLEXTOR CD-R   PX-W1210A", "1.10", 2, "MMC-CW-DRVTEAC_CD_512EB        "),
      // Bytes of 128 and above print as negative numbers.
      Unit(200, 3, 0x85, "SONY    CD-RW  CRX160E  ", "1.0g", 0x82, "CW-DRVDev_SonyCRX160E"),
      unterminated,
  };

  // Memory is shown in whole kilobytes, rounded down: 8589934592 + 1023 bytes give 8388608K, and
  // 2^47 bytes give 2^37 K. Signature 0x6F6 splits into family 6, model 15, step 6. In the second
  // row, 200 becomes 200 - 256 = -56, 0x85 becomes -123 and 0x82 becomes -126. The blanks at the
  // end of the first driver label are kept.
  EXPECT_EQ(SystemInformationText(drives, cpu_clock_),
            "ZELK System Information Version(Build 140)\n"
            "\n"
            "CPU Vendor:GenuineIntel\n"
            "CPU Family:6\n"
            "CPU Model :15\n"
            "CPU Step  :6\n"
            "CPU Speed :2005MHz\n"
            "OS:Debian GNU/Linux 12 (bookworm) Linux 6.1.0-18-amd64 x86_64 "
            "(Build #1 SMP Debian 6.1.76-1)\n"
            "\n"
            "Physical Memory:8388608K\n"
            "Virtual Memory:137438953472K\n"
            "\n"
            "/opt/velmoria/lib/libzelk_aspi_sg.so\n"
            "\tDescription:SG_IO layer: 2 units\n"
            "\tVersion:UNKNOWN VERSION\n"
            "\n"
            "Drive Map:\n"
            "Loc\tType\tId\t\t\tRev\tStd\tDriver\n"
            "1/4/0\t5\tPLEXTOR CD-R   PX-W1210A1.10\t2\tMMC-CW-DRVTEAC_CD_512EB        \n"
            "-56/3/0\t-123\tSONY    CD-RW  CRX160E  1.0g\t-126\tCW-DRVDev_SonyCRX160E\n"
            "0/0/0\t5\tHL-DT-ST DVDRAM GH24NSD1X1.0AZ\t0\tDEF-DRVGeneric\n");
}

// Without OS facts the line stops after "OS:", and the blank line that follows a known system is
// missing as well. With no layer file the module block shows the program path and an empty
// description.
TEST_F(SystemInformationTest, BareMachineWithoutUnitsEndsWithTheColumnHeader) {
  EXPECT_EQ(SystemInformationText({}, cpu_clock_),
            "ZELK System Information Version(Build 140)\n"
            "\n"
            "CPU Vendor:\n"
            "CPU Family:0\n"
            "CPU Model :0\n"
            "CPU Step  :0\n"
            "CPU Speed :0MHz\n"
            "OS:\n"
            "Physical Memory:0K\n"
            "Virtual Memory:0K\n"
            "\n"
            "/opt/velmoria/bin/rivolet\n"
            "\tDescription:\n"
            "\tVersion:UNKNOWN VERSION\n"
            "\n"
            "Drive Map:\n"
            "Loc\tType\tId\t\t\tRev\tStd\tDriver\n");
}

// The two counter reads lie 401 fake milliseconds apart: 401 * 2000000 = 802000000 counts, taken
// over a nominal 400 ms, give 2005 MHz and not 2000.
TEST_F(SystemInformationTest, ClockIsMeasuredOnceOverFourHundredMilliseconds) {
  CountAt(2000000);
  uint64_t before = clock_.NowMs();
  EXPECT_EQ(cpu_clock_.Measure(), 2005u);
  EXPECT_GE(clock_.NowMs() - before, 403u);

  // Another speed now would show if it measured again.
  CountAt(3000000);
  before = clock_.NowMs();
  EXPECT_EQ(cpu_clock_.Measure(), 2005u);
  // The one millisecond is this line's own look at the clock, so the stored figure came back
  // without any wait.
  EXPECT_EQ(clock_.NowMs() - before, 1u);
}

TEST_F(SystemInformationTest, CounterDifferenceIsTakenInSixtyFourBits) {
  // 12 GHz: over 401 ms the counter moves by more than 2^32, and it passes a
  // 2^32 boundary on the way.
  CountAt(12000000, (uint64_t{1} << 32) - 1000);
  // 401 * 12000000 = 4812000000 counts, divided by 400000, give 12030. A difference cut to 32 bits
  // would be 517032704 and give 1292.
  EXPECT_EQ(cpu_clock_.Measure(), 12030u);
}

// Zero means "not measured" and must not be stored, or a later call could not recover once a
// counter works. The last step shows this: 401000000 / 400000 is 1002.5, cut to 1002.
TEST_F(SystemInformationTest, NothingToMeasureGivesZeroAndKeepsNothing) {
  // No time-stamp counter: no waiting at all.
  facts_.cpu = platform::CpuIdentity{"GenuineIntel", 0x000006F6, false};
  const uint64_t before = clock_.NowMs();
  EXPECT_EQ(cpu_clock_.Measure(), 0u);
  EXPECT_EQ(clock_.NowMs() - before, 1u);

  facts_.cpu.reset();
  EXPECT_EQ(cpu_clock_.Measure(), 0u);

  // A counter that stands still measured nothing, and the next call tries again.
  CountAt(0, 5);
  EXPECT_EQ(cpu_clock_.Measure(), 0u);
  CountAt(1000000);
  EXPECT_EQ(cpu_clock_.Measure(), 1002u);
}

// Only the low twelve bits count, four for each field: 0xF2A gives family 15, model 2 and stepping
// 10.
TEST_F(SystemInformationTest, CpuInfoSplitsTheSignatureAndFillsEveryField) {
  CountAt(1000000);
  // Extended family and model bits lie outside the three fields.
  facts_.cpu->vendor = "AuthenticAMD";
  facts_.cpu->signature = 0x00A50F2A;
  CpuInfoRecord info;
  // The filler pattern makes a field that GetCpuInfo leaves unwritten show up as a wrong value.
  std::memset(&info, 0x5A, sizeof(info));
  EXPECT_EQ(GetCpuInfo(&info, cpu_clock_), 1002u);
  EXPECT_EQ(info.features, 0u);
  EXPECT_EQ(info.mhz, 1002u);
  EXPECT_EQ(info.family, 15u);
  EXPECT_EQ(info.model, 2u);
  EXPECT_EQ(info.stepping, 10u);
  EXPECT_STREQ(info.vendor, "AuthenticAMD");

  // The record is optional; the speed is returned without it.
  EXPECT_EQ(GetCpuInfo(nullptr, cpu_clock_), 1002u);

  // The clock object already holds 1002 here, yet without a CPU identity the result and the record
  // must both show 0.
  facts_.cpu.reset();
  std::memset(&info, 0x5A, sizeof(info));
  EXPECT_EQ(GetCpuInfo(&info, cpu_clock_), 0u);
  EXPECT_EQ(info.mhz, 0u);
  EXPECT_EQ(info.family + info.model + info.stepping, 0u);
  EXPECT_STREQ(info.vendor, "");
}

TEST_F(SystemInformationTest, ManagerHandsOutReportAndCpuInfo) {
  // Drops a manager that an earlier test may have left, so that this one starts fresh; the call at
  // the end does the same for later tests.
  CleanupManager();
  Ref<IManager> manager;
  ASSERT_TRUE(CreateManager(kIdManager, manager.put_void()));
  // No counter: the process-wide clock figure stays unmeasured.
  facts_.cpu = platform::CpuIdentity{"CentaurHauls", 0x000006A9, false};
  facts_.layer_file = "/opt/velmoria/lib/libzelk_aspi_emu.so";

  const Ref<IString> report = adopt(manager->GetSystemInformation());
  ASSERT_TRUE(report);
  EXPECT_EQ(std::string(report->GetText()),
            "ZELK System Information Version(Build 140)\n"
            "\n"
            "CPU Vendor:CentaurHauls\n"
            "CPU Family:6\n"
            "CPU Model :10\n"
            "CPU Step  :9\n"
            "CPU Speed :0MHz\n"
            "OS:\n"
            "Physical Memory:0K\n"
            "Virtual Memory:0K\n"
            "\n"
            "/opt/velmoria/lib/libzelk_aspi_emu.so\n"
            "\tDescription:\n"
            "\tVersion:UNKNOWN VERSION\n"
            "\n"
            "Drive Map:\n"
            "Loc\tType\tId\t\t\tRev\tStd\tDriver\n");

  CpuInfoRecord info{};
  EXPECT_EQ(manager->GetCpuInfo(&info), 0u);
  EXPECT_STREQ(info.vendor, "CentaurHauls");
  EXPECT_EQ(info.model, 10u);
  manager.reset();
  CleanupManager();
}

class CpuClockThreads : public SystemInformationTest {};

// Two counter reads, one at each end of the interval, prove that a single measurement served the
// four threads. The count is atomic because any of the callers may be the one that measures.
TEST_F(CpuClockThreads, CallersAtTheSameTimeShareOneMeasurement) {
  CountAt(2000000);
  std::atomic<int> counter_reads{0};
  facts_.counter = [this, &counter_reads] {
    ++counter_reads;
    return clock_.NowMs() * 2000000;
  };
  // Sized once and not resized afterwards, so the references the threads write through stay valid;
  // they are read only after the joins.
  std::vector<uint32_t> figures(4);
  std::vector<std::thread> callers;
  for (uint32_t& figure : figures)
    callers.emplace_back([this, &figure] { figure = cpu_clock_.Measure(); });
  for (std::thread& caller : callers)
    caller.join();
  EXPECT_EQ(counter_reads.load(), 2);
  for (uint32_t figure : figures)
    EXPECT_EQ(figure, figures[0]);
  EXPECT_GE(figures[0], 2000u);
}

// An empty path gives an empty text even when a description is supplied.
TEST_F(SystemInformationTest, ModuleLineIsEmptyWithoutAPath) {
  EXPECT_EQ(DescribeModuleVersion("", "anything"), "");
}

}  // namespace
}  // namespace zelk
