#include "platform/pcm/pcm_worker.h"

#include <utility>

namespace platform {

PcmWorker::PcmWorker(const PcmFormat& format, PcmDoneFn done)
    : format_(format), done_(std::move(done)) {}

PcmWorker::~PcmWorker() {
  // The derived class closes in its own destructor, while Play and Drop still
  // exist; this is the last resort for one that did not.
  Close();
}

void PcmWorker::Start() {
  thread_ = std::thread([this] { Run(); });
}

bool PcmWorker::Queue(const uint8_t* data, size_t size, uint32_t id) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_)
      return false;
    queue_.push_back({data, size, id});
  }
  wake_.notify_all();
  return true;
}

void PcmWorker::Reset() {
  std::deque<Buffer> pending;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    resetting_ = true;
    interrupt_ = true;
    wake_.notify_all();
    // The buffer being played gives its notice first, so that notices stay in
    // queueing order.
    idle_.wait(lock, [this] { return !busy_; });
    pending.swap(queue_);
  }
  Drop();
  for (const Buffer& b : pending)
    done_(b.id);
  std::lock_guard<std::mutex> lock(mutex_);
  resetting_ = false;
  interrupt_ = false;
}

void PcmWorker::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_)
      return;
  }
  Reset();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable())
    thread_.join();
  Release();
}

void PcmWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || (!queue_.empty() && !resetting_); });
    if (stop_)
      return;
    const Buffer b = queue_.front();
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    Play(b.data, b.size);
    done_(b.id);
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}

}  // namespace platform
