#include "device/message_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "device/qj412_thread.h"
#include "simhost/core/sim_wait.h"

namespace Corvalune {
namespace {

using Sim::waitUntil;

// A KnobSteps message that carries a sequence number in its two data bytes.
uint8* numbered(int32 n) { return newKnobSteps(n / 100, n % 100); }
int32 numberOf(const uint8* message) { return message[6] * 100 + message[7]; }

// The service's side of a queue: records what it is handed, on the worker.
class RecordingHandler : public DeviceMessageHandler {
 public:
  void handleDeviceMessage(const uint8* message) override {
    Platform::CriticalSectionLock hold(lock_);
    numbers_.push_back(numberOf(message));
    threadIds_.push_back(Platform::currentThreadId());
  }
  std::vector<int32> numbers() {
    Platform::CriticalSectionLock hold(lock_);
    return numbers_;
  }
  std::vector<uint32> threadIds() {
    Platform::CriticalSectionLock hold(lock_);
    return threadIds_;
  }

 private:
  Platform::CriticalSection lock_;
  std::vector<int32> numbers_;
  std::vector<uint32> threadIds_;
};

// Stops a consumer as its owners do: stop flag, wake-up, bounded wait, kill.
void stopConsumer(MessageQueue& queue, QJ412_Thread& thread) {
  queue.requestStop();
  EXPECT_TRUE(thread.waitForEnd());
  thread.kill();
}

TEST(MessageQueueTest, TheWakeUpNameIsTheNameWithFlagAndTheProcessId) {
  const std::string process = std::to_string(Platform::currentProcessId());
  MessageQueue queue("QueueTest_Names");
  ASSERT_TRUE(queue.isUsable());
  EXPECT_STREQ(queue.name(), "QueueTest_Names");
  EXPECT_EQ(std::string(queue.wakeUpName()), "QueueTest_Names-Flag-" + process);
  EXPECT_FALSE(queue.stopRequested());
  EXPECT_STREQ(receivingQueue.name(), "SysExReceiving_QJ412");
  EXPECT_EQ(std::string(receivingQueue.wakeUpName()), "SysExReceiving_QJ412-Flag-" + process);
  // A name too long for the old 64-byte event name keeps its process id.
  const std::string longName(200, 'q');
  MessageQueue longQueue(longName.c_str());
  EXPECT_EQ(std::string(longQueue.wakeUpName()), longName + "-Flag-" + process);
}

TEST(MessageQueueTest, ThreePostsAreDeliveredInOrderInOneDrain) {
  MessageQueue queue("QueueTest_ThreePosts");
  for (int32 n : {7, 8, 9}) ASSERT_TRUE(queue.post(numbered(n)));
  EXPECT_EQ(queue.pendingCount(), 3);

  std::vector<int32> handled;
  queue.drain([&](const uint8* message) { handled.push_back(numberOf(message)); });
  EXPECT_EQ(handled, (std::vector<int32>{7, 8, 9}));
  EXPECT_EQ(queue.pendingCount(), 0);
  queue.drain([&](const uint8* message) { handled.push_back(numberOf(message)); });
  EXPECT_EQ(handled.size(), 3u) << "the second drain finds nothing";
}

TEST(MessageQueueTest, ThreePostsBeforeTheConsumerWakesReachItsHandlerInOrder) {
  MessageQueue queue("QueueTest_Consumer");
  for (int32 n : {1, 2, 3}) ASSERT_TRUE(queue.post(numbered(n)));
  RecordingHandler handler;
  QJ412_Thread consumer(&handler, &queue);
  consumer.start();
  ASSERT_TRUE(waitUntil([&] { return handler.numbers().size() == 3; }));
  EXPECT_EQ(handler.numbers(), (std::vector<int32>{1, 2, 3}));
  for (uint32 id : handler.threadIds()) EXPECT_EQ(id, consumer.threadId());
  EXPECT_EQ(queue.pendingCount(), 0);
  stopConsumer(queue, consumer);
}

TEST(MessageQueueTest, TheStopFlagEndsTheConsumerWithMessagesStillQueued) {
  MessageQueue queue("QueueTest_Stop");
  queue.clearStop();
  for (int32 n : {1, 2, 3}) ASSERT_TRUE(queue.post(numbered(n)));
  queue.requestStop();
  RecordingHandler handler;
  QJ412_Thread consumer(&handler, &queue);
  consumer.start();
  EXPECT_TRUE(consumer.waitForEnd());
  consumer.kill();
  EXPECT_TRUE(handler.numbers().empty());
  // The queue still holds them and frees them undelivered when it goes (the
  // leak checker of the sanitizer build sees a buffer it does not free).
  EXPECT_EQ(queue.pendingCount(), 3);
}

TEST(MessageQueueTest, AStopRequestedDuringADrainEndsTheConsumer) {
  // The stop's wake-up arrives while the consumer is handling a message, so
  // the drain's reset clears it; the consumer must still see the flag.
  class BlockingHandler : public DeviceMessageHandler {
   public:
    BlockingHandler()
        : entered(Platform::createEvent(nullptr)), proceed(Platform::createEvent(nullptr)) {}
    ~BlockingHandler() {
      Platform::closeEvent(entered);
      Platform::closeEvent(proceed);
    }
    void handleDeviceMessage(const uint8*) override {
      Platform::setEvent(entered);
      Platform::waitForEvent(proceed, Sim::kWorkerBoundMs);
    }
    Platform::Event* entered;
    Platform::Event* proceed;
  } handler;

  MessageQueue queue("QueueTest_StopDuringDrain");
  QJ412_Thread consumer(&handler, &queue);
  consumer.start();
  ASSERT_TRUE(queue.post(numbered(1)));
  ASSERT_EQ(Platform::waitForEvent(handler.entered, Sim::kWorkerBoundMs),
            Platform::WaitResult::signalled);
  queue.requestStop();
  Platform::setEvent(handler.proceed);
  uint32 code = 99;
  // Well inside the owners' 30 s bound, which would otherwise end it by force.
  EXPECT_TRUE(waitUntil([&] { return consumer.exitCode(&code); }, 5000));
  EXPECT_EQ(code, 0u);
  if (!consumer.exitCode(&code)) queue.requestStop();
  EXPECT_TRUE(consumer.waitForEnd());
  consumer.kill();
}

TEST(MessageQueueTest, PostsFromAnotherThreadWhileTheConsumerDrainsAllArriveInOrder) {
  constexpr int32 kCount = 500;
  MessageQueue queue("QueueTest_Concurrent");
  RecordingHandler handler;
  QJ412_Thread consumer(&handler, &queue);
  consumer.start();

  class Producer : public FThread {
   public:
    explicit Producer(MessageQueue& queue) : queue_(queue) {}
    uint32 run() override {
      for (int32 n = 0; n < kCount; ++n)
        if (!queue_.post(numbered(n))) return 1;
      return 0;
    }

   private:
    MessageQueue& queue_;
  } producer(queue);
  producer.start();

  ASSERT_TRUE(waitUntil([&] { return handler.numbers().size() == kCount; }));
  EXPECT_TRUE(producer.waitForEnd());
  uint32 code = 99;
  EXPECT_TRUE(producer.exitCode(&code));
  EXPECT_EQ(code, 0u);
  producer.kill();
  const std::vector<int32> numbers = handler.numbers();
  for (int32 n = 0; n < kCount; ++n) ASSERT_EQ(numbers[n], n);
  stopConsumer(queue, consumer);
}

TEST(MessageQueueTest, NullMessagesAreRefused) {
  MessageQueue queue("QueueTest_Null");
  EXPECT_FALSE(queue.post(nullptr));
  EXPECT_EQ(queue.pendingCount(), 0);
}

TEST(MessageQueueTest, AConsumerWithoutAQueueEndsAtOnce) {
  QJ412_Thread consumer(nullptr, nullptr);
  consumer.start();
  EXPECT_TRUE(consumer.waitForEnd());
  uint32 code = 99;
  EXPECT_TRUE(consumer.exitCode(&code));
  EXPECT_EQ(code, 0u);
  consumer.kill();
}

// A handler that holds each message until the test lets it go.
class GatedHandler : public DeviceMessageHandler {
 public:
  GatedHandler()
      : entered_(Platform::createSemaphore(0, 1000)),
        proceed_(Platform::createSemaphore(0, 1000)) {}
  ~GatedHandler() {
    Platform::closeSemaphore(entered_);
    Platform::closeSemaphore(proceed_);
  }
  void handleDeviceMessage(const uint8* message) override {
    recorder_.handleDeviceMessage(message);
    Platform::releaseSemaphore(entered_, 1);
    Platform::waitForSemaphore(proceed_, Sim::kWorkerBoundMs);
  }
  bool awaitEntered() {
    return Platform::waitForSemaphore(entered_, Sim::kWorkerBoundMs) ==
           Platform::WaitResult::signalled;
  }
  void letGo(int32 messages) { Platform::releaseSemaphore(proceed_, messages); }
  std::vector<int32> numbers() { return recorder_.numbers(); }

 private:
  RecordingHandler recorder_;
  Platform::Semaphore* entered_;
  Platform::Semaphore* proceed_;
};

TEST(MessageQueueTest, APostDuringAHandlerCallNeitherWaitsForItNorIsMissed) {
  MessageQueue queue("QueueTest_PostDuringHandler");
  GatedHandler handler;
  QJ412_Thread consumer(&handler, &queue);
  consumer.start();
  ASSERT_TRUE(queue.post(numbered(1)));
  ASSERT_TRUE(handler.awaitEntered());

  // While the handler holds message 1, another thread posts message 2 and
  // counts what is unhandled: neither waits for the handler.
  class Poster : public FThread {
   public:
    explicit Poster(MessageQueue& queue) : queue_(queue) {}
    uint32 run() override {
      if (!queue_.post(numbered(2))) return 99;
      return static_cast<uint32>(queue_.pendingCount());
    }

   private:
    MessageQueue& queue_;
  } poster(queue);
  poster.start();
  uint32 unhandled = 0;
  EXPECT_TRUE(waitUntil([&] { return poster.exitCode(&unhandled); }));
  EXPECT_EQ(unhandled, 2u) << "message 1 in hand, message 2 queued";

  handler.letGo(2);
  EXPECT_TRUE(waitUntil([&] { return handler.numbers().size() == 2; }));
  EXPECT_EQ(handler.numbers(), (std::vector<int32>{1, 2}));
  EXPECT_TRUE(waitUntil([&] { return queue.pendingCount() == 0; }));
  EXPECT_TRUE(poster.waitForEnd());
  poster.kill();
  stopConsumer(queue, consumer);
}

// --- many messages from two producers -----------------------------------------

// A stress message: its producer, its number, and whether it ends a burst
// after which the producer waits until the consumer has handled it.
constexpr int32 kStressLength = 7;
uint8* stressMessage(int32 producer, uint32 number, bool endsBurst) {
  uint8* message = new uint8[kStressLength];
  message[0] = static_cast<uint8>(producer);
  message[1] = endsBurst ? 1 : 0;
  for (int32 i = 0; i < 4; ++i) message[2 + i] = static_cast<uint8>(number >> (8 * i));
  message[6] = 0xF7;
  return message;
}
uint32 stressNumber(const uint8* message) {
  uint32 number = 0;
  for (int32 i = 0; i < 4; ++i) number |= static_cast<uint32>(message[2 + i]) << (8 * i);
  return number;
}

// Checks each producer's order on the consumer's thread, and lets a producer
// that ended a burst go on.
class StressConsumer : public DeviceMessageHandler {
 public:
  static constexpr int32 kProducers = 2;
  StressConsumer() {
    for (Platform::Semaphore*& handled : burstHandled_)
      handled = Platform::createSemaphore(0, 0x7FFFFFFF);
  }
  ~StressConsumer() {
    for (Platform::Semaphore* handled : burstHandled_) Platform::closeSemaphore(handled);
  }
  void handleDeviceMessage(const uint8* message) override {
    const int32 producer = message[0];
    if (producer >= kProducers) {
      outOfOrder_.fetch_add(1);
      return;
    }
    if (stressNumber(message) != expected_[producer]) outOfOrder_.fetch_add(1);
    expected_[producer] = stressNumber(message) + 1;
    handled_.fetch_add(1, std::memory_order_relaxed);
    if (message[1] != 0) Platform::releaseSemaphore(burstHandled_[producer], 1);
  }
  bool awaitBurst(int32 producer) {
    return Platform::waitForSemaphore(burstHandled_[producer], Sim::kWorkerBoundMs) ==
           Platform::WaitResult::signalled;
  }
  int64 handled() const { return handled_.load(); }
  int32 outOfOrder() const { return outOfOrder_.load(); }

 private:
  uint32 expected_[kProducers] = {};  // the consumer's own
  std::atomic<int64> handled_{0};
  std::atomic<int32> outOfOrder_{0};
  Platform::Semaphore* burstHandled_[kProducers] = {};
};

class StressProducer : public FThread {
 public:
  StressProducer(MessageQueue& queue, StressConsumer& consumer, int32 producer, uint32 count)
      : queue_(queue), consumer_(consumer), producer_(producer), count_(count) {}
  // 0 when every message was posted and every burst handled in time; 1 when
  // a post failed; 2 when the consumer was left asleep with a burst queued.
  uint32 run() override {
    // Bursts of 1 to 256 messages: the short ones make the consumer sleep and
    // wake thousands of times, the long ones hand it large batches.
    uint32 burst = 0;
    for (uint32 number = 0; number < count_; ++burst) {
      const uint32 end = std::min(count_, number + 1 + (burst * 37 + producer_ * 11) % 256);
      for (; number < end; ++number)
        if (!queue_.post(stressMessage(producer_, number, number + 1 == end))) return 1;
      if (!consumer_.awaitBurst(producer_)) return 2;
    }
    return 0;
  }

 private:
  MessageQueue& queue_;
  StressConsumer& consumer_;
  const int32 producer_;
  const uint32 count_;
};

TEST(MessageQueueTest, TwoProducersAndOneConsumerLoseNothingAndKeepEachProducersOrder) {
  constexpr uint32 kPerProducer = 500000;
  MessageQueue queue("QueueTest_Stress");
  StressConsumer handler;
  QJ412_Thread consumer(&handler, &queue);
  consumer.start();
  StressProducer first(queue, handler, 0, kPerProducer);
  StressProducer second(queue, handler, 1, kPerProducer);
  first.start();
  second.start();
  for (StressProducer* producer : {&first, &second}) {
    EXPECT_TRUE(producer->waitForEnd());
    uint32 code = 99;
    EXPECT_TRUE(producer->exitCode(&code));
    EXPECT_EQ(code, 0u) << "1: a post failed, 2: a burst was left waiting";
    producer->kill();
  }
  // Each producer saw its last burst handled, so nothing can still be queued.
  EXPECT_EQ(handler.handled(), 2 * static_cast<int64>(kPerProducer));
  EXPECT_EQ(handler.outOfOrder(), 0);
  EXPECT_EQ(queue.pendingCount(), 0);
  stopConsumer(queue, consumer);
}

TEST(MessageQueueTest, ABurstQueuedAtOnceIsDeliveredWholeAndInOrder) {
  constexpr uint32 kBurst = 200000;
  MessageQueue queue("QueueTest_Burst");
  for (uint32 number = 0; number < kBurst; ++number)
    ASSERT_TRUE(queue.post(stressMessage(0, number, false)));
  EXPECT_EQ(queue.pendingCount(), static_cast<int32>(kBurst));
  StressConsumer handler;
  queue.drain([&](const uint8* message) { handler.handleDeviceMessage(message); });
  EXPECT_EQ(handler.handled(), static_cast<int64>(kBurst));
  EXPECT_EQ(handler.outOfOrder(), 0);
  EXPECT_EQ(queue.pendingCount(), 0);
}

// --- two processes of one machine ------------------------------------------------

// One process's side: a consumer on the module's receiving queue and one on a
// sending queue of the first remote object's name, the names every process
// that loads the module uses. Each round posts one message to each queue and
// waits until both are handled; a wake-up that reached another process's
// consumer would leave its message waiting past the bound. Runs at least
// `rounds` rounds, and on while `peer` runs. Answers the failed rounds.
int32 postAndAwaitRounds(int32 rounds, Platform::Process* peer) {
  class Handback : public DeviceMessageHandler {
   public:
    Handback() : handled_(Platform::createSemaphore(0, 0x7FFFFFFF)) {}
    ~Handback() { Platform::closeSemaphore(handled_); }
    void handleDeviceMessage(const uint8* message) override {
      if (stressNumber(message) != expected_++) outOfOrder_.fetch_add(1);
      Platform::releaseSemaphore(handled_, 1);
    }
    bool awaitHandled() {
      return Platform::waitForSemaphore(handled_, Sim::kWorkerBoundMs) ==
             Platform::WaitResult::signalled;
    }
    int32 outOfOrder() const { return outOfOrder_.load(); }

   private:
    Platform::Semaphore* handled_;
    uint32 expected_ = 0;  // the consumer's own
    std::atomic<int32> outOfOrder_{0};
  };

  constexpr int32 kMostRounds = 1000000;
  MessageQueue sending("SysExSending_QJ412_1");
  MessageQueue* queues[] = {&receivingQueue, &sending};
  Handback handlers[2];
  QJ412_Thread receivingConsumer(&handlers[0], queues[0]);
  QJ412_Thread sendingConsumer(&handlers[1], queues[1]);
  QJ412_Thread* consumers[] = {&receivingConsumer, &sendingConsumer};
  for (int32 i = 0; i < 2; ++i) {
    queues[i]->clearStop();
    consumers[i]->start();
  }
  int32 failed = 0;
  for (int32 round = 0; round < kMostRounds; ++round) {
    if (round >= rounds &&
        (peer == nullptr || Platform::waitForProcess(peer, 0) != Platform::WaitResult::timedOut))
      break;
    for (int32 i = 0; i < 2; ++i)
      if (!queues[i]->post(stressMessage(0, static_cast<uint32>(round), false))) ++failed;
    for (int32 i = 0; i < 2; ++i)
      if (!handlers[i].awaitHandled()) ++failed;
    if (failed > 0) break;
  }
  for (int32 i = 0; i < 2; ++i) {
    stopConsumer(*queues[i], *consumers[i]);
    queues[i]->clearStop();
    failed += handlers[i].outOfOrder();
  }
  return failed;
}

constexpr int32 kProcessRounds = 3000;
constexpr const char* kChildTest = "MessageQueueProcessTest.DISABLED_OtherProcessSide";

// Runs only in the second process that the test below starts.
TEST(MessageQueueProcessTest, DISABLED_OtherProcessSide) {
  EXPECT_EQ(postAndAwaitRounds(kProcessRounds, nullptr), 0);
}

TEST(MessageQueueProcessTest, TwoProcessesPostingAtOnceEachWakeOnlyTheirOwnConsumers) {
  char path[1024];
  ASSERT_TRUE(Platform::currentExecutablePath(path, sizeof path));
  const std::string filter = std::string("--gtest_filter=") + kChildTest;
  const char* arguments[] = {filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
  Platform::Process* other = Platform::startProcess(path, arguments);
  ASSERT_NE(other, nullptr);
  // This side posts for as long as the other runs.
  EXPECT_EQ(postAndAwaitRounds(kProcessRounds, other), 0);
  const bool ended = Platform::waitForProcess(other, 60000) == Platform::WaitResult::signalled;
  EXPECT_TRUE(ended);
  if (!ended) Platform::terminateProcess(other, 99);
  uint32 code = 99;
  EXPECT_TRUE(Platform::processExitCode(other, &code));
  EXPECT_EQ(code, 0u) << "the other process lost or reordered messages";
  Platform::closeProcess(other);
}

}  // namespace
}  // namespace Corvalune
