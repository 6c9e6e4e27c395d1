// Fuzz target: messages posted to the module's queues, the receiving queue
// that the service's worker drains and a connected remote object's sending
// queue that its sending thread drains, with the service attached and bound
// so that every command takes effect on the next idle pass. A session is
// kept for 20 inputs (see KeptSession); after each, the module is brought
// back to where the session started (a knob mode that an input posted goes
// back to the EQ, the first channel bound again) and must hold on the host
// just what it held there.
//
// A queue's caller hands it a complete system-exclusive message: a heap
// buffer allocated as the device messages are, whose end is its first F7.
// Within that contract the bytes are arbitrary: any header, any command, too
// few or too many data bytes, data bytes with the top bit set, bytes after an
// early F7. A buffer that ends without F7 is given one, since no caller can
// post it otherwise (the consumers find the end only by F7).

#include <algorithm>

#include "fuzz/fuzz_session.h"

namespace Corvalune::Fuzz {
namespace {

constexpr std::size_t kLongestMessage = 48;

// The message's bytes: raw, or behind the device's header with a command
// that the consumers know or any other.
std::vector<uint8> messageBytes(FuzzedDataProvider& in) {
  std::vector<uint8> bytes;
  if (in.ConsumeBool()) {
    bytes.assign(kDeviceHeader, kDeviceHeader + kDeviceHeaderLength);
    static constexpr uint8 kCommands[] = {0x00, 0x20, 0x21, 0x22, 0x23, 0x24};
    if (in.ConsumeBool())
      bytes.push_back(
          kCommands[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kCommands) - 1)]);
  }
  const std::vector<uint8> rest =
      in.ConsumeBytes<uint8>(in.ConsumeIntegralInRange<std::size_t>(0, kLongestMessage));
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  if (std::find(bytes.begin(), bytes.end(), kSysExEnd) == bytes.end() || in.ConsumeBool())
    bytes.push_back(kSysExEnd);
  return bytes;
}

uint8* heapCopy(const std::vector<uint8>& bytes) {
  auto* buffer = new uint8[bytes.size()];
  std::copy(bytes.begin(), bytes.end(), buffer);
  return buffer;
}

void run(FuzzedDataProvider& in, Session& session) {
  int32 steps = 0;
  while (in.remaining_bytes() > 0 && ++steps < 500) {
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
      case 0:
      case 1:
        check(receivingQueue.post(heapCopy(messageBytes(in))), "posting to the receiving queue");
        break;
      case 2:
        if (MessageQueue* queue = session.sendingQueue())
          check(queue->post(heapCopy(messageBytes(in))), "posting to the sending queue");
        break;
      case 3:
        check(!receivingQueue.post(nullptr), "a null message is refused");
        break;
      case 4:
        session.hostIdle(in.ConsumeIntegralInRange<int>(1, 3));
        break;
      case 5:
        session.host.advance(in.ConsumeIntegralInRange<int32>(-500, 3000));
        break;
      default:
        session.settle();
        break;
    }
  }
  session.settle();
  session.hostIdle();
}

}  // namespace
}  // namespace Corvalune::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Corvalune::Fuzz;
  static KeptSession kept(Session::Controller::kKnown, 20);
  FuzzedDataProvider in(data, size);
  run(in, kept.begin(data, size));
  kept.end();
  return 0;
}
