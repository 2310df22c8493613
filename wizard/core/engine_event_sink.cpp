/*
 * Turns the engine's reports into log text and posts for the status page. OnMessage sorts a report
 * by the class the manager gives its code: errors, infos and warnings become stamped lines and as
 * a rule go to the log and debug windows, while the rest goes through OnDebugMessage. Both get
 * their text from FormatEngineMessage, except for plain messages, which bring their own.
 * OnProgress and OnBuffer send numbers through a throttle each. No method takes one of the three
 * mutexes while it holds another, so there is no lock order to keep.
 */
#include "wizard/core/engine_event_sink.h"

#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "wizard/core/engine_message_keys.h"
#include "wizard/lang/language_pack_list.h"
#include "zelk/message_codes.h"

namespace tesmond {
namespace {

constexpr uint32_t kThrottleMs = 333;
constexpr uint64_t kStampEveryMs = 1000;
constexpr int32_t kPassDone = 100;

// Whether an error says the write went wrong; the others are told but
// never turn a written disc into a failed write: a short file read is logged,
// nothing more, and the write opens the tray after the disc is finished, so a
// unit whose tray will not move (a caddy, a tray held by another program) has
// still written the disc.
bool IsWriteError(int32_t code) {
  switch (code) {
    case zelk::kMsgNotEnoughData:
    case zelk::kMsgTrayNotUnlocked:
    case zelk::kMsgTrayNotLocked:
    case zelk::kMsgTrayNotClosed:
    case zelk::kMsgTrayNotOpened:
      return false;
    default:
      return true;
  }
}

std::string TextOf(zelk::IString* text) {
  return text && text->GetText() ? std::string(text->GetText(), text->GetLength()) : std::string();
}

std::string SystemErrorText(int32_t error) {
  char buf[256];
  // The GNU strerror_r may return a static string and leave buf untouched, so the text is taken
  // from its return value.
  return strerror_r(error, buf, sizeof buf);
}

}  // namespace

std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[128];
  // strftime returns 0 when the text does not fit, which gives an empty stamp and not a broken
  // one.
  const size_t n = std::strftime(buf, sizeof buf, "%x %X", &local);
  return std::string(buf, n);
}

zelk::Ref<CEngineEventSink> CEngineEventSink::Create(zelk::IManager* manager, TimeTextFn timeText) {
  return zelk::adopt(new CEngineEventSink(manager, std::move(timeText)));
}

// The two parameter names are made once here and stay null without a manager, hence the checks
// before their use. The stamp clock starts now, so a debug message in the first second gets no
// time stamp.
CEngineEventSink::CEngineEventSink(zelk::IManager* manager, TimeTextFn timeText)
    : manager_(zelk::share(manager)),
      lastErrorName_(manager ? zelk::adopt(manager->CreateString("LASTERROR")) : nullptr),
      messageName_(manager ? zelk::adopt(manager->CreateString("MESSAGE")) : nullptr),
      timeText_(std::move(timeText)),
      lastStampMs_(platform::NowMs()) {}

// A code with a language key takes its pattern from LangText, with the wizard's own default or
// else the engine's template as fallback; a code without one is formatted by the engine alone.
// Parameters are filled in after the lookup, so a translated text can carry placeholders too.
zelk::Ref<zelk::IString> CEngineEventSink::FormatEngineMessage(int32_t code,
                                                               zelk::IValueBag* params) {
  if (!manager_)
    return nullptr;
  const std::string key = EngineMessageKey(code);
  if (key.empty())
    return zelk::adopt(manager_->FormatMessageText(code, params));
  std::string fallback;
  if (const char* own = WizardMessageDefault(code)) {
    fallback = own;
  } else {
    zelk::Ref<zelk::IString> engineText = zelk::adopt(manager_->GetMessageText(code));
    fallback = TextOf(engineText.get());
  }
  zelk::Ref<zelk::IString> translated =
      zelk::adopt(manager_->CreateString(LangText(key, fallback).c_str()));
  if (!translated)
    return nullptr;
  return zelk::adopt(manager_->FormatParamText(translated.get(), params));
}

bool CEngineEventSink::OnMessage(zelk::IRecorder* recorder, zelk::Operation op, zelk::Phase phase,
                                 int32_t code, zelk::IValueBag* params) {
  // Comes before the manager check, so detection is noted even in a sink that has no manager.
  discDetection_.OnMessage(recorder, op, phase, code);
  if (!manager_)
    return true;
  const bool error = manager_->IsErrorMessage(code);
  const char* mark = error                              ? "(!)"
                     : manager_->IsInfoMessage(code)    ? "(i)"
                     : manager_->IsWarningMessage(code) ? "(W)"
                                                        : nullptr;
  if (!mark) {
    OnDebugMessage(code, params);
    return true;
  }
  if (error && IsWriteError(code)) {
    // The exchange succeeds only while firstError_ is 0: if -25 and then -43 arrive as errors, -25
    // stays until ClearFirstError.
    int32_t none = 0;
    firstError_.compare_exchange_strong(none, code);
  }
  zelk::Ref<zelk::IString> text = FormatEngineMessage(code, params);
  AppendStamped(mark, TextOf(text.get()));
  if (text) {
    // Posts directly, since PostText would take windowMutex_ a second time and a std::mutex is not
    // recursive. The debug window comes first because the log window's post moves the reference
    // away.
    std::lock_guard lock(windowMutex_);
    if (debugWindow_.window)
      debugWindow_.window->PostText(debugWindow_.message, text);
    if (logWindow_.window && code != zelk::kMsgNotEnoughData)
      logWindow_.window->PostText(logWindow_.message, std::move(text));
  }

  // A reason the report carries (the recorder is in use by another program)
  // follows on a line of its own, as the system's error text does.
  zelk::Ref<zelk::IObject> object;
  if (params && messageName_ && params->GetObject(messageName_.get(), object.put())) {
    // An object under MESSAGE that is not a string is passed over.
    if (zelk::Ref<zelk::IString> reason = object.query<zelk::IString>(zelk::kIdString)) {
      AppendStamped("", TextOf(reason.get()));
      PostText(&CEngineEventSink::logWindow_, std::move(reason));
    }
  }

  int32_t systemError = 0;
  if (params && lastErrorName_ && params->GetInt(lastErrorName_.get(), &systemError)) {
    const std::string systemText = SystemErrorText(systemError);
    AppendStamped("", systemText);
    PostText(&CEngineEventSink::logWindow_,
             zelk::adopt(manager_->CreateString(systemText.c_str())));
  }
  return true;
}

void CEngineEventSink::OnDebugMessage(int32_t code, zelk::IValueBag* params) {
  if (code == zelk::kMsgNoError)
    return;
  if (code == zelk::kMsgPlainMessage || code == zelk::kMsgHighFrequencyPlainMessage) {
    // The text travels as an object of the bag and carries its own line
    // ends; the code's template says nothing.
    zelk::Ref<zelk::IObject> object;
    zelk::Ref<zelk::IString> text;
    if (params && messageName_ && params->GetObject(messageName_.get(), object.put()))
      text = object.query<zelk::IString>(zelk::kIdString);
    const uint64_t now = platform::NowMs();
    std::lock_guard lock(logMutex_);
    if (text) {
      // Only a gap of more than a second since the last debug message brings a new stamp: after
      // one at 5000 ms, one at 5900 adds none and one at 7000 does, as the gap is 1100.
      if (now - lastStampMs_ > kStampEveryMs)
        log_ += timeText_() + ":(p)\n";
      log_ += TextOf(text.get());
    }
    lastStampMs_ = now;
    return;
  }
  zelk::Ref<zelk::IString> text = FormatEngineMessage(code, params);
  {
    const uint64_t now = platform::NowMs();
    std::lock_guard lock(logMutex_);
    if (now - lastStampMs_ > kStampEveryMs)
      log_ += timeText_() + ":(d)";
    log_ += TextOf(text.get());
    log_ += '\n';
    lastStampMs_ = now;
  }
  if (text)
    PostText(&CEngineEventSink::debugWindow_, std::move(text));
}

void CEngineEventSink::AppendStamped(const char* mark, const std::string& text) {
  std::lock_guard lock(logMutex_);
  // The time function runs with logMutex_ held, so one passed in must not call GetLog or anything
  // else that locks it.
  log_ += timeText_();
  log_ += ':';
  log_ += mark;
  log_ += text;
  log_ += '\n';
}

bool CEngineEventSink::Pass(Throttle& throttle) {
  const uint32_t now = platform::TickCount();
  std::lock_guard lock(throttleMutex_);
  // Unsigned subtraction survives the wrap of the 32-bit tick: from 0xFFFFFF00 to 0x00000100 it
  // gives 512, which is over 333 and passes.
  if (throttle.posted && static_cast<uint32_t>(now - throttle.lastTick) <= kThrottleMs)
    return false;
  throttle.posted = true;
  throttle.lastTick = now;
  return true;
}

// With writing reports at 0, 200 and 400 ms the second is dropped and the third goes, since 400 is
// more than 333 after the first.
bool CEngineEventSink::OnProgress(zelk::IRecorder*, zelk::ProgressKind kind, int32_t value) {
  // The end of a pass always goes: the report before it may have come only
  // moments earlier, and after the last block the engine reports nothing more
  // while the recorder writes the lead-out, so a dropped 100 would leave the
  // bar standing short for minutes.
  if ((Pass(progress_) || value >= kPassDone) &&
      (kind == zelk::ProgressKind::Writing || kind == zelk::ProgressKind::Caching))
    PostValue(&CEngineEventSink::progressWindow_, value);
  return true;
}

bool CEngineEventSink::OnBuffer(zelk::IRecorder*, int32_t kind, int32_t value) {
  if (Pass(buffer_) && kind == static_cast<int32_t>(zelk::ProgressKind::Buffer))
    PostValue(&CEngineEventSink::bufferWindow_, value);
  return true;
}

bool CEngineEventSink::IsAborted(zelk::IRecorder*, zelk::ProgressKind kind) {
  return kind == zelk::ProgressKind::Writing ? writeAbort_.load() : preparationAbort_.load();
}

void CEngineEventSink::SetTarget(Target CEngineEventSink::*target, ISinkWindow* window,
                                 uint32_t message) {
  // Posts hold the same lock, so when this returns, no post through this target to the previous
  // window is still running.
  std::lock_guard lock(windowMutex_);
  this->*target = {window, window ? message : 0};
}

void CEngineEventSink::SetLogWindow(ISinkWindow* window, uint32_t message) {
  SetTarget(&CEngineEventSink::logWindow_, window, message);
}

void CEngineEventSink::SetProgressWindow(ISinkWindow* window, uint32_t message) {
  SetTarget(&CEngineEventSink::progressWindow_, window, message);
}

void CEngineEventSink::SetBufferWindow(ISinkWindow* window, uint32_t message) {
  SetTarget(&CEngineEventSink::bufferWindow_, window, message);
}

void CEngineEventSink::SetDebugWindow(ISinkWindow* window, uint32_t message) {
  SetTarget(&CEngineEventSink::debugWindow_, window, message);
}

void CEngineEventSink::PostText(Target CEngineEventSink::*target, zelk::Ref<zelk::IString> text) {
  std::lock_guard lock(windowMutex_);
  const Target& t = this->*target;
  if (t.window && text)
    t.window->PostText(t.message, std::move(text));
}

void CEngineEventSink::PostValue(Target CEngineEventSink::*target, int32_t value) {
  std::lock_guard lock(windowMutex_);
  const Target& t = this->*target;
  if (t.window)
    t.window->PostValue(t.message, value);
}

std::string CEngineEventSink::GetLog() const {
  // A copy is returned, as other threads may append once the lock is released.
  std::lock_guard lock(logMutex_);
  return log_;
}

}  // namespace tesmond
