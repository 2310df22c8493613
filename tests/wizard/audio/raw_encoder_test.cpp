/*
 * Tests the raw encoder from the block level up. A block stream serves a PCM source in 4-byte
 * blocks, each one 16-bit stereo frame, and the encoder factory's stream is then read as the
 * engine reads it. The in-memory sources let a test set a false length or a failure and look at
 * the sizes that were asked for. Block reads take a count of blocks but return a count of bytes.
 */
#include "wizard/audio/raw_encoder.h"

#include <gtest/gtest.h>

#include "tests/wizard/engine_session.h"
#include "tests/wizard/wizard_test_support.h"

namespace tesmond {
namespace {

using namespace testkit;

TEST(RawBlockStream, OneSecondOfCdAudioIsFortyFourThousandBlocks) {
  auto source = MakePcm(Bytes(176400, 1), kCdAudioFormat);
  auto blocks = MakeRawBlockStream(source.get());
  EXPECT_EQ(blocks->GetBlockSize(), 4u);
  EXPECT_EQ(blocks->GetBlockCount(), 44100u);
  EXPECT_EQ(blocks->GetLength(), 176400u);
  EXPECT_EQ(blocks->QuerySource(zelk::kIdDataStream), nullptr);
  EXPECT_TRUE(blocks->Test());

  uint8_t buf[16];
  EXPECT_EQ(blocks->ReadBlocks(buf, 0), 0u);
  // Neither the queries above nor a read of zero blocks has touched the source.
  EXPECT_TRUE(source->readSizes.empty());
}

TEST(RawBlockStream, DeliversTheSourceBytesAcrossItsPieces) {
  Bytes pcm(4 * 1000);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<uint8_t>(i * 13);
  // With a piece size of 300, the first read of 3996 bytes needs several pieces and ends inside
  // one, so the next read has to go on from there.
  auto blocks = MakeRawBlockStream(MakePcm(pcm, kCdAudioFormat, 300).get());
  Bytes out(pcm.size());
  EXPECT_EQ(blocks->ReadBlocks(out.data(), 999), 3996u);
  EXPECT_FALSE(blocks->IsEOF());
  // Five blocks are asked for but one is left, so 4 bytes come back. The end is reported only once
  // that block has been delivered.
  EXPECT_EQ(blocks->ReadBlocks(out.data() + 3996, 5), 4u);
  EXPECT_TRUE(blocks->IsEOF());
  EXPECT_EQ(out, pcm);

  ASSERT_TRUE(blocks->Reset());
  EXPECT_FALSE(blocks->IsEOF());
  EXPECT_EQ(blocks->ReadBlocks(out.data(), 1000), 4000u);
}

TEST(RawBlockStream, SkipsInStepsOfTenBlocks) {
  auto source = MakePcm(Bytes(4 * 100), kCdAudioFormat);
  auto blocks = MakeRawBlockStream(source.get());
  EXPECT_TRUE(blocks->SkipBlocks(25));
  // 25 blocks are passed as 10, 10 and 5, which makes reads of 40, 40 and 20 bytes.
  EXPECT_EQ(source->readSizes, (std::vector<uint32_t>{40, 40, 20}));
  // Only 75 blocks are left, so skipping 76 fails.
  EXPECT_FALSE(blocks->SkipBlocks(76));
}

TEST(RawBlockStream, LengthMismatchesEndShortOrAreCut) {
  // A source that ends before its analysed length: a short read.
  auto shorter = MakePcm(Bytes(400, 5), kCdAudioFormat);
  shorter->claimedLength = 800;
  auto blocks = MakeRawBlockStream(shorter.get());
  Bytes out(800);
  EXPECT_EQ(blocks->ReadBlocks(out.data(), 200), 400u);

  // One that runs on past it: never more than the length.
  auto longer = MakePcm(Bytes(800, 5), kCdAudioFormat);
  longer->claimedLength = 400;
  blocks = MakeRawBlockStream(longer.get());
  EXPECT_EQ(blocks->ReadBlocks(out.data(), 200), 400u);
  EXPECT_EQ(blocks->ReadBlocks(out.data(), 200), 0u);
  EXPECT_TRUE(blocks->IsEOF());
  // Stopping at the claimed length is an ordinary end, even though the source still has 400 bytes.
  EXPECT_FALSE(blocks->HasError());
}

TEST(RawBlockStream, SourceFailureIsAnError) {
  auto source = MakePcm(Bytes(400), kCdAudioFormat);
  source->failRead = true;
  auto blocks = MakeRawBlockStream(source.get());
  uint8_t buf[40];
  // A failed read returns 0 just as a read at the end does, so a caller has to ask HasError to
  // tell them apart.
  EXPECT_EQ(blocks->ReadBlocks(buf, 10), 0u);
  EXPECT_TRUE(blocks->HasError());
}

TEST(RawEncoder, FailedAnalysisGivesNoStream) {
  auto encoder = MakeRawEncoderFactory();
  EXPECT_STREQ(encoder->GetName(), "RAWENCODER");
  auto source = MakePcm(Bytes(400), kCdAudioFormat);
  source->analyzeResult = false;
  EXPECT_EQ(encoder->CreateStream(source.get(), nullptr, nullptr), nullptr);
  EXPECT_EQ(encoder->CreateStream(nullptr, nullptr, nullptr), nullptr);
}

// The encoder's product as the engine reads it: its read-ahead stream over
// the block stream, in reads that cut across the windows.
TEST(RawEncoder, EngineReadsTheCdAudioThroughItsReadAheadStream) {
  EngineSession engine;
  ASSERT_TRUE(engine.manager());
  Bytes pcm(4 * 50001);
  // The shifted term changes every 512 bytes. Without it the pattern would repeat every 256 bytes,
  // and a window delivered twice or out of place could go unnoticed.
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  auto source = MakePcm(pcm, kCdAudioFormat, 4444);
  auto stream = zelk::adopt(MakeRawEncoderFactory()->CreateStream(source.get(), nullptr, nullptr));
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetLength(), pcm.size());
  EXPECT_TRUE(stream->Test());
  // Reads of 1001 bytes are no multiple of the 4-byte block, so they start and end inside blocks.
  EXPECT_TRUE(ReadEngineStream(stream.get(), 1001) == pcm);
  EXPECT_TRUE(stream->IsEOF());

  ASSERT_TRUE(stream->Reset());
  // 100003 is 25000 blocks and 3 bytes, so reading resumes in the middle of a block.
  ASSERT_TRUE(stream->Skip(100003));
  Bytes rest(pcm.size() - 100003);
  ASSERT_TRUE(stream->Read(rest.data(), static_cast<uint32_t>(rest.size())));
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), pcm.begin() + 100003));
  uint8_t more[4];
  // Past the end this stream fails the read, where the block stream returns 0 bytes without an
  // error.
  EXPECT_FALSE(stream->Read(more, sizeof more));
}

}  // namespace
}  // namespace tesmond
