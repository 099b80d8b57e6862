#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tolvane::platform {

// A coroutine that yields T values on demand. Write lazy producers with co_yield;
// a failure thrown inside surfaces when the value is pulled. Coroutine parameters
// must be taken by value: the coroutine outlives the caller's frame.
template <class T>
class Generator {
 public:
  struct promise_type {
    std::optional<T> current;
    std::exception_ptr failure;

    Generator get_return_object() {
      return Generator(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(T value) {
      current = std::move(value);
      return {};
    }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { failure = std::current_exception(); }
  };

  Generator(Generator&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Generator& operator=(Generator&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;
  ~Generator() {
    if (handle_) handle_.destroy();
  }

  // The next value, or none once the coroutine has returned.
  std::optional<T> next() {
    if (!handle_ || handle_.done()) return std::nullopt;
    handle_.promise().current.reset();
    handle_.resume();
    auto& promise = handle_.promise();
    if (promise.failure) {
      auto failure = std::exchange(promise.failure, nullptr);
      std::rethrow_exception(failure);
    }
    if (handle_.done()) return std::nullopt;
    return std::move(promise.current);
  }

 private:
  explicit Generator(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
  std::coroutine_handle<promise_type> handle_;
};

// A lazy, single-pass sequence. Nothing is computed before an element is pulled,
// and a failure of the producer surfaces in the pull that reaches it. Copies share
// one position.
template <class T>
class Seq {
 public:
  using value_type = T;
  using Pull = std::function<std::optional<T>()>;

  Seq() = default;
  explicit Seq(Pull pull) : pull_(std::make_shared<Pull>(std::move(pull))) {}
  Seq(Generator<T>&& generator) {  // NOLINT: a generator is a sequence
    auto shared = std::make_shared<Generator<T>>(std::move(generator));
    pull_ = std::make_shared<Pull>([shared]() { return shared->next(); });
  }

  static Seq empty() { return Seq(); }
  static Seq of(std::vector<T> values) {
    auto shared = std::make_shared<std::vector<T>>(std::move(values));
    auto index = std::make_shared<std::size_t>(0);
    return Seq([shared, index]() -> std::optional<T> {
      if (*index >= shared->size()) return std::nullopt;
      return (*shared)[(*index)++];
    });
  }
  static Seq single(T value) { return of(std::vector<T>{std::move(value)}); }
  // The sequence that make() returns, made only when the first element is pulled.
  static Seq defer(std::function<Seq()> make) {
    auto made = std::make_shared<std::optional<Seq>>();
    return Seq([made, make = std::move(make)]() mutable -> std::optional<T> {
      if (!*made) *made = make();
      return (*made)->next();
    });
  }

  // The next element, or none at the end. After the end it keeps answering none.
  std::optional<T> next() {
    if (!pull_) return std::nullopt;
    auto value = (*pull_)();
    if (!value) pull_.reset();
    return value;
  }

  template <class F>
  auto map(F f) const -> Seq<std::invoke_result_t<F, T>> {
    using U = std::invoke_result_t<F, T>;
    Seq self = *this;
    return Seq<U>([self, f = std::move(f)]() mutable -> std::optional<U> {
      auto value = self.next();
      if (!value) return std::nullopt;
      return f(std::move(*value));
    });
  }

  template <class F>
  Seq filter(F keep) const {
    Seq self = *this;
    return Seq([self, keep = std::move(keep)]() mutable -> std::optional<T> {
      while (auto value = self.next()) {
        if (keep(*value)) return value;
      }
      return std::nullopt;
    });
  }

  // Each element's sequence in turn; f runs only when the previous one is used up.
  template <class F>
  auto flatMap(F f) const -> std::invoke_result_t<F, T> {
    using S = std::invoke_result_t<F, T>;
    using U = typename S::value_type;
    Seq self = *this;
    auto inner = std::make_shared<std::optional<S>>();
    return S([self, inner, f = std::move(f)]() mutable -> std::optional<U> {
      while (true) {
        if (*inner) {
          if (auto value = (*inner)->next()) return value;
          inner->reset();
        }
        auto outer = self.next();
        if (!outer) return std::nullopt;
        *inner = f(std::move(*outer));
      }
    });
  }

  Seq concat(Seq other) const {
    Seq first = *this;
    return Seq([first, other]() mutable -> std::optional<T> {
      if (auto value = first.next()) return value;
      return other.next();
    });
  }

  std::vector<T> toVector() {
    std::vector<T> out;
    while (auto value = next()) out.push_back(std::move(*value));
    return out;
  }

  // Range-for support; iterating pulls.
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    iterator() = default;
    explicit iterator(Seq* seq) : seq_(seq) { advance(); }
    reference operator*() { return *current_; }
    pointer operator->() { return &*current_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    bool operator==(const iterator& other) const { return done() == other.done(); }

   private:
    void advance() {
      current_ = seq_ ? seq_->next() : std::nullopt;
      if (!current_) seq_ = nullptr;
    }
    bool done() const { return seq_ == nullptr; }
    Seq* seq_ = nullptr;
    std::optional<T> current_;
  };
  iterator begin() { return iterator(this); }
  iterator end() { return iterator(); }

 private:
  std::shared_ptr<Pull> pull_;
};

}  // namespace tolvane::platform
