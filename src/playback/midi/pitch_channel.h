// The MIDI channel: pitches from the MIDI system's threads to the UI thread.
// Bounded (128 slots) and multi-producer, lock-free at both ends: a send
// never waits and never allocates, and fails when every slot is taken or the
// receiving end is gone. Pitches come out in the order their sends went in.
//
//   auto [tx, rx] = playback::midi::pitch_channel();
//   tx.try_send({60});                         // on any thread, any number of senders
//   while (auto e = rx.try_recv()) ...e->pitch  // on the UI thread
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace playback {

// One note-on played on a MIDI keyboard, reduced to its pitch (0 to 127).
struct MidiInputEvent {
  std::uint8_t pitch = 0;
  friend bool operator==(const MidiInputEvent&, const MidiInputEvent&) = default;
};

namespace midi {

inline constexpr std::size_t kChannelSlots = 128;

namespace detail {

// A bounded queue of cells, each with a sequence number that tells whose turn
// it is: a sender claims a ticket with a compare-and-swap and publishes the
// cell by advancing its sequence; the receiver frees the cell for the sender
// one lap later.
struct PitchRing {
  static_assert((kChannelSlots & (kChannelSlots - 1)) == 0, "the slot count must be a power of two");
  struct Cell {
    std::atomic<std::size_t> sequence{0};
    std::uint8_t pitch = 0;
  };

  PitchRing() {
    for (std::size_t i = 0; i < kChannelSlots; ++i) cells[i].sequence.store(i, std::memory_order_relaxed);
  }

  std::array<Cell, kChannelSlots> cells;
  alignas(64) std::atomic<std::size_t> next_send{0};
  alignas(64) std::size_t next_receive = 0;  // the receiver's own
  std::atomic<bool> receiver_alive{true};
  static_assert(std::atomic<std::size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
};

}  // namespace detail

class PitchSender {
 public:
  explicit PitchSender(std::shared_ptr<detail::PitchRing> ring) : ring_(std::move(ring)) {}

  // False when all slots are taken or the receiving end is gone; the pitch is
  // then dropped.
  bool try_send(MidiInputEvent event) {
    if (!ring_ || !ring_->receiver_alive.load(std::memory_order_acquire)) return false;
    detail::PitchRing& r = *ring_;
    std::size_t ticket = r.next_send.load(std::memory_order_relaxed);
    for (;;) {
      detail::PitchRing::Cell& cell = r.cells[ticket % kChannelSlots];
      const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
      const auto lag = static_cast<std::ptrdiff_t>(sequence - ticket);
      if (lag < 0) return false;  // the receiver has not freed this cell: full
      if (lag > 0) {
        ticket = r.next_send.load(std::memory_order_relaxed);  // another sender took it
        continue;
      }
      if (r.next_send.compare_exchange_weak(ticket, ticket + 1, std::memory_order_relaxed)) {
        cell.pitch = event.pitch;
        cell.sequence.store(ticket + 1, std::memory_order_release);
        return true;
      }
    }
  }

 private:
  std::shared_ptr<detail::PitchRing> ring_;
};

class PitchReceiver {
 public:
  explicit PitchReceiver(std::shared_ptr<detail::PitchRing> ring) : ring_(std::move(ring)) {}
  PitchReceiver(PitchReceiver&&) noexcept = default;
  PitchReceiver& operator=(PitchReceiver&& other) noexcept {
    if (this != &other) {
      close();
      ring_ = std::move(other.ring_);
    }
    return *this;
  }
  PitchReceiver(const PitchReceiver&) = delete;
  PitchReceiver& operator=(const PitchReceiver&) = delete;
  ~PitchReceiver() { close(); }

  // The oldest waiting pitch, or nothing; never waits.
  std::optional<MidiInputEvent> try_recv() {
    if (!ring_) return std::nullopt;
    detail::PitchRing& r = *ring_;
    const std::size_t ticket = r.next_receive;
    detail::PitchRing::Cell& cell = r.cells[ticket % kChannelSlots];
    if (cell.sequence.load(std::memory_order_acquire) != ticket + 1) return std::nullopt;
    const MidiInputEvent event{cell.pitch};
    cell.sequence.store(ticket + kChannelSlots, std::memory_order_release);
    r.next_receive = ticket + 1;
    return event;
  }

  // Later sends fail.
  void close() {
    if (ring_) ring_->receiver_alive.store(false, std::memory_order_release);
    ring_.reset();
  }

 private:
  std::shared_ptr<detail::PitchRing> ring_;
};

inline std::pair<PitchSender, PitchReceiver> pitch_channel() {
  auto ring = std::make_shared<detail::PitchRing>();
  return {PitchSender(ring), PitchReceiver(ring)};
}

}  // namespace midi
}  // namespace playback
