// A bounded single-producer, single-consumer channel of fixed-size values,
// lock-free at both ends: the UI thread sends, the audio callback receives.
// Neither end ever waits or allocates once the ring exists. The sender learns
// when the receiver is gone; the ring's slots hold at most `Capacity` values.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

namespace playback {

enum class SendResult { Sent, Full, Closed };

namespace detail {

template <class T, std::size_t Capacity>
struct RingState {
  std::array<std::optional<T>, Capacity> slots;
  std::atomic<std::size_t> head{0};  // next slot to read; written by the receiver
  std::atomic<std::size_t> tail{0};  // next slot to write; written by the sender
  std::atomic<bool> receiver_alive{true};
  static_assert(std::atomic<std::size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
};

}  // namespace detail

template <class T, std::size_t Capacity>
class RingSender {
 public:
  explicit RingSender(std::shared_ptr<detail::RingState<T, Capacity>> state) : state_(std::move(state)) {}
  RingSender(RingSender&&) noexcept = default;
  RingSender& operator=(RingSender&&) noexcept = default;

  // On Full or Closed the value is dropped here, on the sending thread.
  SendResult try_send(T value) {
    if (!state_) return SendResult::Closed;
    auto& s = *state_;
    if (!s.receiver_alive.load(std::memory_order_acquire)) return SendResult::Closed;
    const std::size_t tail = s.tail.load(std::memory_order_relaxed);
    if (tail - s.head.load(std::memory_order_acquire) == Capacity) return SendResult::Full;
    s.slots[tail % Capacity].emplace(std::move(value));
    s.tail.store(tail + 1, std::memory_order_release);
    return SendResult::Sent;
  }

 private:
  std::shared_ptr<detail::RingState<T, Capacity>> state_;
};

template <class T, std::size_t Capacity>
class RingReceiver {
 public:
  explicit RingReceiver(std::shared_ptr<detail::RingState<T, Capacity>> state) : state_(std::move(state)) {}
  RingReceiver(RingReceiver&&) noexcept = default;
  RingReceiver& operator=(RingReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~RingReceiver() { close(); }

  // The oldest waiting value, or nothing. The value is moved out of its slot,
  // so whatever it owns is released by the caller, not by the ring.
  std::optional<T> try_recv() {
    if (!state_) return std::nullopt;
    auto& s = *state_;
    const std::size_t head = s.head.load(std::memory_order_relaxed);
    if (head == s.tail.load(std::memory_order_acquire)) return std::nullopt;
    std::optional<T>& slot = s.slots[head % Capacity];
    std::optional<T> value = std::move(slot);
    slot.reset();
    s.head.store(head + 1, std::memory_order_release);
    return value;
  }

  // Later sends report Closed; values still waiting stay in the ring until
  // its last end is gone.
  void close() {
    if (state_) state_->receiver_alive.store(false, std::memory_order_release);
    state_.reset();
  }

 private:
  std::shared_ptr<detail::RingState<T, Capacity>> state_;
};

template <class T, std::size_t Capacity>
std::pair<RingSender<T, Capacity>, RingReceiver<T, Capacity>> ring() {
  static_assert(Capacity > 0);
  auto state = std::make_shared<detail::RingState<T, Capacity>>();
  return {RingSender<T, Capacity>(state), RingReceiver<T, Capacity>(state)};
}

}  // namespace playback
