/*
 * Checks the 44-byte header that FillWavHeader builds for CD audio and that WriteWavHeader passes
 * to a file object. The first tests compare header bytes for one second, no data and a full disc,
 * and a recording fake then shows what is written and how a failed write is reported. The last
 * test puts a header before real silence on disk and lets soxi judge it, skipping where soxi is
 * not installed.
 */
#include "engine/devlib/wav_header.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace devlib {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WavHeader, OneSecondOfCdAudio) {
  WavHeader header;
  // A byte that FillWavHeader left unset would keep 0xEE and fail the comparison.
  header.fill(0xEE);
  FillWavHeader(header, 176400);
  // 176400 = 0x0002B110, 176436 = 0x0002B134
  const Bytes expected{
      'R',  'I',  'F',  'F',  0x34, 0xB1, 0x02, 0x00, 'W',  'A',  'V',  'E',  'f',  'm',  't',
      ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1,
      0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 'd',  'a',  't',  'a',  0x10, 0xB1, 0x02, 0x00,
  };
  EXPECT_EQ(Bytes(header.begin(), header.end()), expected);
}

TEST(WavHeader, SizesOfEmptyAndLargestData) {
  WavHeader header;
  FillWavHeader(header, 0);
  // The size at offset 4 leaves out its own 4 bytes and the 4 of "RIFF", so it is the data length
  // plus 36.
  EXPECT_EQ(Bytes(header.begin() + 4, header.begin() + 8), (Bytes{36, 0, 0, 0}));
  EXPECT_EQ(Bytes(header.begin() + 40, header.end()), (Bytes{0, 0, 0, 0}));

  // A full 80-minute disc: 360000 blocks of 2352 bytes, 0x3277EC00.
  FillWavHeader(header, 846720000);
  EXPECT_EQ(Bytes(header.begin() + 4, header.begin() + 8), (Bytes{0x24, 0xEC, 0x77, 0x32}));
  EXPECT_EQ(Bytes(header.begin() + 40, header.end()), (Bytes{0x00, 0xEC, 0x77, 0x32}));
}

// Write appends the bytes even when `ok` is false, so `written` is compared before the failing
// call adds a second header.
struct RecordingFile {
  bool Write(const void* data, long length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    written.insert(written.end(), bytes, bytes + length);
    return ok;
  }
  Bytes written;
  bool ok = true;
};

TEST(WavHeader, WrittenThroughTheFile) {
  WavHeader header;
  FillWavHeader(header, 2352);
  RecordingFile file;
  EXPECT_TRUE(WriteWavHeader(file, header));
  EXPECT_EQ(file.written, Bytes(header.begin(), header.end()));
  file.ok = false;
  EXPECT_FALSE(WriteWavHeader(file, header));
}

TEST(WavHeader, SoxReadsTheFileAsCdAudio) {
  if (std::system("command -v soxi >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "soxi is not installed";
  }
  char path[] = "/tmp/velmoria-wav-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // 75 blocks of 2352 bytes are 176400 bytes, one second at 44100 * 4 bytes.
  constexpr std::uint32_t kBlocks = 75;
  WavHeader header;
  FillWavHeader(header, kBlocks * 2352);
  {
    // The stream closes at the end of this block, so the data is flushed before soxi opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    const std::string silence(kBlocks * 2352, '\0');
    out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
  }
  const std::string command = std::string("soxi ") + path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
    output += chunk;
  }
  // pclose waits for soxi to end before the file is removed.
  pclose(pipe);
  std::filesystem::remove(path);
  for (const char* line :
       {"Channels       : 2", "Sample Rate    : 44100", "Precision      : 16-bit",
        "= 75 CDDA sectors", "16-bit Signed Integer PCM"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << " in\n" << output;
  }
}

}  // namespace
}  // namespace devlib
