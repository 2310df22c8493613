// The queue and the thread that both outputs share: buffers are played one
// after another on the worker, each notice is given in queueing order, and a
// reset interrupts the buffer being played before it hands back the rest.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/pcm/pcm_output.h"

namespace platform {

class PcmWorker : public PcmOutput {
 public:
  PcmWorker(const PcmFormat& format, PcmDoneFn done);
  ~PcmWorker() override;

  bool Queue(const uint8_t* data, size_t size, uint32_t id) final;
  void Reset() final;
  void Close() final;

 protected:
  // Starts the thread; the derived constructor calls it last.
  void Start();
  // Plays one buffer on the worker thread; returns early once interrupted()
  // turns true.
  virtual void Play(const uint8_t* data, size_t size) = 0;
  // On the calling thread of Reset and Close, while the worker is idle.
  virtual void Drop() {}
  // Once, after the worker has ended.
  virtual void Release() {}

  bool interrupted() const { return interrupt_.load(); }
  const PcmFormat& format() const { return format_; }

 private:
  struct Buffer {
    const uint8_t* data;
    size_t size;
    uint32_t id;
  };

  void Run();

  const PcmFormat format_;
  const PcmDoneFn done_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Buffer> queue_;
  bool busy_ = false;
  bool resetting_ = false;
  bool stop_ = false;
  bool closed_ = false;
  std::atomic<bool> interrupt_{false};
  std::thread thread_;
};

}  // namespace platform
