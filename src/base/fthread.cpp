/*
 * Runs an overridable body on a system thread of its own, with the handle as the state most calls
 * turn on: start creates it, waitForEnd leaves it open, and kill or the destructor closes it. A
 * priority set before there is a handle is only stored, and start applies it. The new thread
 * enters through threadEntry, which gets the object as its argument and hands back the result of
 * run as the exit code.
 */
#include "base/fthread.h"

#include "platform/platform.h"

namespace Corvalune {

namespace {

// Thread priorities by level. The host may run its process in another class
// than the normal one (usually a raised one); there levels 1 to 4 sit one step
// lower.
constexpr int32 kNormalClassPriorities[] = {
    Platform::kPriorityIdle,        Platform::kPriorityBelowNormal, Platform::kPriorityNormal,
    Platform::kPriorityAboveNormal, Platform::kPriorityHighest,     Platform::kPriorityTimeCritical,
};
constexpr int32 kOtherClassPriorities[] = {
    Platform::kPriorityIdle,   Platform::kPriorityLowest,      Platform::kPriorityBelowNormal,
    Platform::kPriorityNormal, Platform::kPriorityAboveNormal, Platform::kPriorityTimeCritical,
};

}  // namespace

FThread::FThread() { name_.assign("FThread"); }

FThread::~FThread() {
  if (thread_ != nullptr) Platform::closeThread(thread_);
}

std::optional<int32> FThread::priorityFor(int32 level, bool normalProcessClass) {
  // The level indexes the six-entry tables directly, so this check keeps the read inside them.
  if (level < kLowestLevel || level > kHighestLevel) return std::nullopt;
  return normalProcessClass ? kNormalClassPriorities[level] : kOtherClassPriorities[level];
}

bool FThread::setPriority(int32 level) {
  priorityLevel_ = level;
  if (thread_ == nullptr) return true;
  // Looked up on each call: level 3 gives above normal in a normal-class process but normal in any
  // other, and a later change of class counts only from the next call.
  const bool normalClass =
      Platform::currentProcessPriorityClass() == Platform::ProcessPriorityClass::normal;
  const std::optional<int32> priority = priorityFor(level, normalClass);
  if (!priority) return false;
  return Platform::setThreadPriority(thread_, *priority);
}

void FThread::placeholder() {}

uint32 FThread::run() { return 0; }

void FThread::start() {
  if (thread_ != nullptr) return;
  running_ = 1;
  // Suspended, so that the handle and id are stored and the priority is set before threadEntry
  // reads threadId_ or run begins.
  thread_ = Platform::createSuspendedThread(&FThread::threadEntry, this, &threadId_);
  if (thread_ == nullptr) return;
  setPriority(priorityLevel_);
  Platform::resumeThread(thread_);
}

bool FThread::waitForEnd() {
  if (thread_ == nullptr) return true;
  return Platform::waitForThread(thread_, kEndTimeoutMs) == Platform::WaitResult::signalled;
}

void FThread::kill() {
  if (thread_ == nullptr) return;
  uint32 exitCode = 0;
  // A thread that has ended only needs its handle released.
  if (!Platform::threadExitCode(thread_, &exitCode)) Platform::terminateThread(thread_, 0);
  Platform::closeThread(thread_);
  // Null keeps the destructor from closing the handle a second time and lets start create a new
  // thread.
  thread_ = nullptr;
}

bool FThread::exitCode(uint32* code) const {
  return thread_ != nullptr && Platform::threadExitCode(thread_, code);
}

uint32 FThread::threadEntry(void* argument) {
  auto* self = static_cast<FThread*>(argument);
  // COM is released only when this thread's initialisation took.
  const bool comReady = Platform::comInitialize();
  // This reads name_ on the new thread, and text() converts a 16-bit name in place, so the owner
  // must not touch the name meanwhile.
  if (self->name_.length() > 0) Platform::announceThreadName(self->name_.text(), self->threadId_);
  const uint32 result = self->run();
  if (comReady) Platform::comUninitialize();
  return result;
}

}  // namespace Corvalune
