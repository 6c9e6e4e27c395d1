#include "device/message_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "device/qj412_thread.h"
#include "simhost/sim_wait.h"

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

TEST(MessageQueueTest, IsNamedWithItsFlagEventNotSignalled) {
  MessageQueue queue("QueueTest_Names");
  ASSERT_TRUE(queue.isUsable());
  EXPECT_STREQ(queue.name(), "QueueTest_Names");
  EXPECT_STREQ(Platform::eventName(queue.event()), "QueueTest_Names-Flag");
  EXPECT_EQ(Platform::waitForEvent(queue.event(), 0), Platform::WaitResult::timedOut);
  EXPECT_FALSE(queue.stopRequested());
  EXPECT_STREQ(receivingQueue.name(), "SysExReceiving_QJ412");
  EXPECT_STREQ(Platform::eventName(receivingQueue.event()), "SysExReceiving_QJ412-Flag");
}

TEST(MessageQueueTest, ThreePostsAreDeliveredInOrderInOneDrainAndTheEventEndsReset) {
  MessageQueue queue("QueueTest_ThreePosts");
  for (int32 n : {7, 8, 9}) ASSERT_TRUE(queue.post(numbered(n)));
  EXPECT_EQ(queue.pendingCount(), 3);

  std::vector<int32> handled;
  queue.drain([&](const uint8* message) { handled.push_back(numberOf(message)); });
  EXPECT_EQ(handled, (std::vector<int32>{7, 8, 9}));
  EXPECT_EQ(queue.pendingCount(), 0);
  EXPECT_EQ(Platform::waitForEvent(queue.event(), 0), Platform::WaitResult::timedOut);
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
  EXPECT_EQ(Platform::waitForEvent(queue.event(), 0), Platform::WaitResult::timedOut);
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

}  // namespace
}  // namespace Corvalune
