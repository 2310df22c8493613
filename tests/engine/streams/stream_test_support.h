// Fakes for the data-path tests: a message source that records what it is
// told, and block and data streams whose bytes and failures a test scripts.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/temp_file.h"
#include "zelk/ievents.h"
#include "zelk/istreams.h"
#include "zelk/object_impl.h"

namespace zelk::testing {

struct Reported {
  Operation op;
  Phase phase;
  int32_t code;
  std::map<std::string, int32_t> params;
};

class RecordingBag final : public Object<IValueBag, kIdValueBag> {
 public:
  bool GetUInt(IString*, uint32_t*) override { return false; }
  bool GetFloat(IString*, float*) override { return false; }
  bool GetInt(IString*, int32_t*) override { return false; }
  bool GetObject(IString*, IObject**) override { return false; }
  int32_t GetCount() override { return static_cast<int32_t>(values.size()); }
  uint32_t GetType(int32_t) override { return kValueInt; }
  BagValue GetValue(int32_t) override { return 0; }
  IString* GetName(int32_t) override { return nullptr; }
  void SetValue(const char* name, BagValue value, uint32_t type) override {
    if (type == kValueInt)
      values[name] = static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  std::map<std::string, int32_t> values;
};

// Thread-safe: the write buffer reports from its fill thread.
class FakeSource final : public Object<IMessageSource, kIdMessageSource> {
 public:
  void SetKindFiltered(MessageKind, bool) override {}
  bool IsKindFiltered(MessageKind) override { return false; }
  bool IsMessageFiltered(int32_t code) override {
    std::lock_guard lock(mutex_);
    return filtered_.count(code) > 0;
  }
  void ReportMessage(Operation op, Phase phase, int32_t code, IValueBag* params) override {
    Reported r{op, phase, code, {}};
    if (params)
      r.params = static_cast<RecordingBag*>(params)->values;
    std::lock_guard lock(mutex_);
    if (keep_reports_)
      reports_.push_back(std::move(r));
  }
  void ReportProgress(ProgressKind kind, int32_t value) override {
    std::lock_guard lock(mutex_);
    progress_.push_back({kind, value});
  }
  void ReportBuffer(int32_t, int32_t value) override {
    last_buffer_level = value;
    ++buffer_reports;
  }
  bool QueryAbort(ProgressKind) override {
    std::lock_guard lock(mutex_);
    ++abort_questions_;
    return abort_after_ >= 0 && abort_questions_ > abort_after_;
  }
  IValueBag* CreateParams() override { return new RecordingBag; }

  void Filter(int32_t code) {
    std::lock_guard lock(mutex_);
    filtered_.insert(code);
  }
  // QueryAbort answers yes from question n + 1 on.
  void AbortAfter(int n) {
    std::lock_guard lock(mutex_);
    abort_after_ = n;
  }
  // The threaded tests report thousands of reads; they only look at codes
  // through Codes() after turning this on again.
  void KeepReports(bool keep) {
    std::lock_guard lock(mutex_);
    keep_reports_ = keep;
  }

  std::vector<Reported> Reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  std::vector<int32_t> Codes() {
    std::lock_guard lock(mutex_);
    std::vector<int32_t> codes;
    for (const auto& r : reports_)
      codes.push_back(r.code);
    return codes;
  }
  // Codes reported with the given operation, in order.
  std::vector<int32_t> Codes(Operation op) {
    std::lock_guard lock(mutex_);
    std::vector<int32_t> codes;
    for (const auto& r : reports_)
      if (r.op == op)
        codes.push_back(r.code);
    return codes;
  }
  int Count(int32_t code) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(reports_.begin(), reports_.end(), [&](auto& r) { return r.code == code; }));
  }
  const Reported* Find(int32_t code) {
    std::lock_guard lock(mutex_);
    for (const auto& r : reports_)
      if (r.code == code)
        return &r;
    return nullptr;
  }
  std::vector<std::pair<ProgressKind, int32_t>> Progress() {
    std::lock_guard lock(mutex_);
    return progress_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    reports_.clear();
    progress_.clear();
  }

  std::atomic<int32_t> last_buffer_level{-1};
  std::atomic<int64_t> buffer_reports{0};

 private:
  std::mutex mutex_;
  std::set<int32_t> filtered_;
  std::vector<Reported> reports_;
  std::vector<std::pair<ProgressKind, int32_t>> progress_;
  int abort_after_ = -1;
  int abort_questions_ = 0;
  bool keep_reports_ = true;
};

// The references an object holds, probed without changing them.
inline int32_t RefCount(IObject* object) {
  object->AddRef();
  return object->Release();
}

inline Ref<FakeSource> MakeFakeSource() {
  return adopt(new FakeSource);
}

// Byte i of stream s: 32-bit little-endian words holding the stream number in
// the top byte and the word's index below, so a skipped, doubled or swapped
// word names the stream and offset it came from.
inline uint8_t TaggedByte(uint32_t stream, uint64_t i) {
  const uint32_t word = (stream << 24) | static_cast<uint32_t>((i / 4) & 0xFFFFFF);
  return static_cast<uint8_t>(word >> (8 * (i % 4)));
}

inline std::vector<uint8_t> TaggedBytes(uint32_t stream, uint64_t length) {
  std::vector<uint8_t> v(length);
  for (uint64_t i = 0; i < length; ++i)
    v[i] = TaggedByte(stream, i);
  return v;
}

// Everything a stream delivers, read in chunks of the given size until its
// end or a read that brings nothing.
inline std::vector<uint8_t> ReadAll(IDataStream* s, uint32_t chunk) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(chunk);
  while (!s->IsEOF()) {
    const uint32_t n = s->ReadSome(buf.data(), chunk);
    if (n == 0)
      break;
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  return out;
}

// A data stream of tagged bytes whose misbehaviour a test chooses: it fails,
// ends, or delivers nothing after a number of bytes, or claims another length
// than it delivers. ReadSome hands out at most `step` bytes when set, like a
// decoder that returns whatever one frame gave.
class ScriptedStream final : public Object<IDataStream, kIdDataStream> {
 public:
  enum class After { kNothing, kFail, kEnd, kStall };

  ScriptedStream(uint32_t tag, uint64_t delivers, uint64_t claims, After after = After::kNothing)
      : tag_(tag), delivers_(delivers), claims_(claims), after_(after) {}

  void* QuerySource(int32_t) override { return nullptr; }
  bool Read(void* buf, uint32_t n) override {
    if (position_ + n > claims_)
      return false;
    return ReadSome(buf, n) == n;
  }
  uint32_t ReadSome(void* buf, uint32_t n) override {
    if (error_)
      return 0;
    uint64_t c = std::min<uint64_t>(n, delivers_ - position_);
    if (step_)
      c = std::min<uint64_t>(c, step_);
    if (random_step_)
      c = std::min<uint64_t>(c, 1 + rng_() % random_step_);
    auto* out = static_cast<uint8_t*>(buf);
    for (uint64_t i = 0; i < c; ++i)
      out[i] = TaggedByte(tag_, position_ + i);
    position_ += c;
    if (c < n && position_ == delivers_ && after_ == After::kFail)
      error_ = true;
    ++reads;
    return static_cast<uint32_t>(c);
  }
  bool Skip(uint32_t n) override {
    if (position_ + n > claims_)
      return false;
    position_ += n;
    return true;
  }
  uint32_t ReadAvailable(void* buf, uint32_t n) override { return ReadSome(buf, n); }
  bool IsEOF() override {
    if (error_)
      return true;
    if (after_ == After::kEnd && position_ >= delivers_)
      return true;
    return position_ >= claims_;
  }
  bool HasError() override { return error_; }
  uint64_t GetLength() override { return claims_; }
  uint64_t GetPosition() override { return position_; }
  bool Reset() override {
    position_ = 0;
    error_ = false;
    return true;
  }
  bool Test() override { return true; }

  void SetStep(uint32_t step) { step_ = step; }
  // Each ReadSome hands out between 1 and max bytes, chosen by a seeded draw.
  void SetRandomStep(uint32_t seed, uint32_t max) {
    rng_.seed(seed);
    random_step_ = max;
  }
  std::atomic<int> reads{0};

 private:
  const uint32_t tag_;
  const uint64_t delivers_;
  const uint64_t claims_;
  const After after_;
  uint64_t position_ = 0;
  uint32_t step_ = 0;
  uint32_t random_step_ = 0;
  std::minstd_rand rng_;
  bool error_ = false;
};

// A block stream over tagged bytes that counts its calls and can fail its
// n-th ReadBlocks or deliver short from a given byte on.
class FakeBlockStream final : public Object<IBlockStream, kIdBlockStream> {
 public:
  FakeBlockStream(uint32_t block_size, uint64_t length, uint64_t short_from = UINT64_MAX)
      : block_size_(block_size), length_(length), short_from_(short_from) {}

  void* QuerySource(int32_t) override { return nullptr; }
  uint32_t GetBlockSize() override { return block_size_; }
  uint64_t GetBlockCount() override { return (length_ + block_size_ - 1) / block_size_; }
  uint64_t GetLength() override { return length_; }
  bool Reset() override {
    position_ = 0;
    error_ = false;
    ++resets;
    return true;
  }
  uint64_t ReadBlocks(void* buf, uint64_t count) override {
    ++read_calls;
    if (fail_on_read_ == read_calls)
      error_ = true;
    if (error_)
      return 0;
    const uint64_t end = std::min({position_ + count * block_size_, length_, short_from_});
    auto* out = static_cast<uint8_t*>(buf);
    for (uint64_t i = position_; i < end; ++i)
      out[i - position_] = TaggedByte(1, i);
    const uint64_t got = end > position_ ? end - position_ : 0;
    position_ += count * block_size_;
    last_alignment = reinterpret_cast<uintptr_t>(buf) % block_size_;
    return got;
  }
  bool SkipBlocks(uint64_t count) override {
    ++skip_calls;
    if (position_ + count * block_size_ > length_ + block_size_ - 1)
      return false;
    position_ += count * block_size_;
    return true;
  }
  bool IsEOF() override { return error_ || position_ >= length_; }
  bool HasError() override { return error_; }
  bool Test() override { return true; }

  void FailOnRead(int n) { fail_on_read_ = n; }

  int read_calls = 0;
  int skip_calls = 0;
  int resets = 0;
  uintptr_t last_alignment = 0;
  uint64_t position() const { return position_; }

 private:
  const uint32_t block_size_;
  const uint64_t length_;
  const uint64_t short_from_;
  uint64_t position_ = 0;
  bool error_ = false;
  int fail_on_read_ = -1;
};

// A private folder under the temporary folder, removed with its files.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = platform::TempDirectory() + "/datapath-XXXXXX";
    if (mkdtemp(tmpl.data()))
      path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string file = File(name);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::string path_;
};

}  // namespace zelk::testing
