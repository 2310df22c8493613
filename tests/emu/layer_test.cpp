// The shared layer as the transport loads it: by name from the engine
// library's folder, its units from the file ZELK_EMU_UNITS names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "emu_bus.h"

namespace emu_test {
namespace {

// Loads the emulator's shared library with dlopen and calls its exported ASPI functions directly,
// with no Bus in between. Each test writes a units file, names it in the environment before
// loading, looks the functions up with dlsym, and then compares what the layer reports with what
// the file described.
TEST(AspiLayer, LoadsByNameAndPresentsTheDescribedUnits) {
  TempDir dir;
  const auto units = dir.path() / "units.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // library can read it.
  std::ofstream(units) << "[unit]\nvendor = TESTVEND\nproduct = LAYER UNIT\n"
                          "[unit]\nadapter = 1\ntarget = 1\nadapter_id = atapi\nmax_targets = 0\n";
  ASSERT_EQ(setenv("ZELK_EMU_UNITS", units.c_str(), 1), 0);
  const std::string path = std::string(VELMORIA_BIN_DIR) + "/libzelk_aspi_emu.so";
  void* layer = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(layer, nullptr) << dlerror();
  const auto support =
      reinterpret_cast<GetASPI32SupportInfoFn>(dlsym(layer, "GetASPI32SupportInfo"));
  const auto send = reinterpret_cast<SendASPI32CommandFn>(dlsym(layer, "SendASPI32Command"));
  const auto describe =
      reinterpret_cast<GetASPI32LayerDescriptionFn>(dlsym(layer, "GetASPI32LayerDescription"));
  ASSERT_TRUE(support && send && describe);

  // The status sits in the second byte and the number of adapters in the lowest; the units are on
  // adapters 0 and 1, hence 2.
  EXPECT_EQ(support(), static_cast<uint32_t>(SS_COMP) << 8 | 2u);
  EXPECT_NE(std::string(describe()).find("2 unit(s)"), std::string::npos) << describe();

  SRB_HAInquiry ha{};
  ha.command = SC_HA_INQUIRY;
  ha.hostAdapter = 1;
  EXPECT_EQ(send(&ha), SS_COMP);
  // The field is 16 bytes padded with spaces, not a terminated string, so the length is given
  // explicitly.
  EXPECT_EQ(std::string(ha.adapterId, 16), "atapi           ");
  EXPECT_EQ(ha.adapterUnique[3], 0);
  // Adapters count from 0, so 2 is the first number past the end.
  ha.hostAdapter = 2;
  EXPECT_EQ(send(&ha), SS_INVALID_HA);

  SRB_GDEVBlock dev{};
  dev.command = SC_GET_DEV_TYPE;
  dev.hostAdapter = 1;
  dev.target = 1;
  EXPECT_EQ(send(&dev), SS_COMP);
  // Device type 5 is a CD-ROM class device.
  EXPECT_EQ(dev.deviceType, 5);
  dev.target = 2;
  EXPECT_EQ(send(&dev), SS_NO_DEVICE);

  uint8_t inquiry[36] = {};
  SRB_ExecSCSICmd exec{};
  exec.command = SC_EXEC_SCSI_CMD;
  exec.flags = SRB_DIR_IN;
  exec.bufferLength = sizeof inquiry;
  exec.buffer = inquiry;
  exec.senseLength = 32;
  exec.cdbLength = 6;
  const uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
  std::memcpy(exec.cdb, cdb, sizeof cdb);
  EXPECT_EQ(send(&exec), SS_COMP);
  // Vendor is 8 bytes from offset 8 and product the next 16, so "LAYER UNIT" is padded with six
  // spaces.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry + 8), 24), "TESTVENDLAYER UNIT      ");

  // The block is otherwise the one that just succeeded, so the CDB length alone causes the
  // refusal.
  exec.cdbLength = 7;
  EXPECT_EQ(send(&exec), SS_INVALID_SRB);
  // While a library is still loaded, dlopen of the same path returns that copy with its state,
  // which here was built from this test's units file.
  dlclose(layer);
}

// A unit whose image cannot be kept is not put on the bus; the layer's
// description says which and why, and the others are there as described.
TEST(AspiLayer, AUnitThatCannotKeepItsDiscIsLeftOutWithTheReason) {
  TempDir dir;
  const auto units = dir.path() / "units.txt";
  std::ofstream(units) << "[unit]\nimage = disc\n"
                          "[unit]\nadapter = 1\nimage = missing/disc\n";
  ASSERT_EQ(setenv("ZELK_EMU_UNITS", units.c_str(), 1), 0);
  const std::string path = std::string(VELMORIA_BIN_DIR) + "/libzelk_aspi_emu.so";
  void* layer = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(layer, nullptr) << dlerror();
  const auto support =
      reinterpret_cast<GetASPI32SupportInfoFn>(dlsym(layer, "GetASPI32SupportInfo"));
  const auto describe =
      reinterpret_cast<GetASPI32LayerDescriptionFn>(dlsym(layer, "GetASPI32LayerDescription"));
  const auto busy = reinterpret_cast<GetASPI32BusyReasonFn>(dlsym(layer, "GetASPI32BusyReason"));
  ASSERT_TRUE(support && describe && busy);

  // The second unit was alone on adapter 1, so leaving it out lowers the adapter count too.
  EXPECT_EQ(support(), static_cast<uint32_t>(SS_COMP) << 8 | 1u);
  const std::string description = describe();
  EXPECT_NE(description.find("1 unit(s)"), std::string::npos) << description;
  // Units are numbered from 1 in file order, and a relative image path is taken from the folder of
  // the units file.
  EXPECT_NE(description.find("unit 2 cannot keep its disc: the image folder " +
                             (dir.path() / "missing").string() + " does not exist"),
            std::string::npos)
      << description;
  // Preset to a non-empty string, so that an empty result proves the call wrote to the buffer.
  char reason[8] = "x";
  EXPECT_EQ(busy(0, 0, reason, sizeof reason), 0u);
  EXPECT_STREQ(reason, "");
  dlclose(layer);
}

}  // namespace
}  // namespace emu_test
