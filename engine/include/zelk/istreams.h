// The two stream interfaces every byte of audio travels through. Lengths and
// positions are bytes.
#pragma once

#include <cstdint>

#include "zelk/object.h"

namespace zelk {

class IDataStream : public IObject {
 public:
  // The object this stream reads from, asked for an interface id; referenced,
  // or null.
  virtual void* QuerySource(int32_t id) = 0;
  // Exactly n bytes, or false without reading when that passes the end.
  virtual bool Read(void* buf, uint32_t n) = 0;
  // Fewer than n only at the end or after an error.
  virtual uint32_t ReadSome(void* buf, uint32_t n) = 0;
  virtual bool Skip(uint32_t n) = 0;
  // Like ReadSome, but may stop after one internal step.
  virtual uint32_t ReadAvailable(void* buf, uint32_t n) = 0;
  virtual bool IsEOF() = 0;
  virtual bool HasError() = 0;
  virtual uint64_t GetLength() = 0;
  virtual uint64_t GetPosition() = 0;
  virtual bool Reset() = 0;
  virtual bool Test() = 0;

 protected:
  virtual ~IDataStream() = default;
};

class IBlockStream : public IObject {
 public:
  virtual void* QuerySource(int32_t id) = 0;
  virtual uint32_t GetBlockSize() = 0;
  virtual uint64_t GetBlockCount() = 0;  // a partial last block counts as one
  virtual uint64_t GetLength() = 0;
  virtual bool Reset() = 0;
  // Up to count whole blocks; returns BYTES delivered, short only at the end
  // (a partial last block) or on failure (0 with HasError set).
  virtual uint64_t ReadBlocks(void* buf, uint64_t count) = 0;
  virtual bool SkipBlocks(uint64_t count) = 0;
  virtual bool IsEOF() = 0;
  virtual bool HasError() = 0;
  virtual bool Test() = 0;

 protected:
  virtual ~IBlockStream() = default;
};

}  // namespace zelk
