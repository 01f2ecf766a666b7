// Result<T>: the value an operation produces, or the one message text that tells the user why
// it could not, with the cause beside it. Messages travel unchanged from the operation that made
// them to the page, so a caller either passes a failure on as it is or replaces it with a text of
// its own; it never decorates it. A caller that must tell causes apart reads the failure's
// `os_error` or `kind`, never its text; outcomes it branches on as a matter of course belong in T.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tolm {

// The causes of a failure that are the program's own, where a caller has to tell them apart.
enum class FailureKind {
  kOther,             // nothing a caller branches on (a system error is told by `os_error`)
  kCancelled,         // the user asked the operation to stop
  kMissing,           // what the operation works on is not there (a game's install receipt)
  kUnsent,            // a request could not be put together, so nothing was sent
  kAlreadyPresent,    // what the operation would add is there already
  kNoFittingVersion,  // the project has no version that fits the game
  kHostRefused,       // a redirect led to a host the request may not go to
  kNoHandler,         // the desktop has no app set up to open a link or file of that kind
};

// A failure: one finished, user-facing text, and its cause.
struct Failure {
  std::string message;
  int os_error = 0;  // the error number of the failed system call behind it; 0 for none
  FailureKind kind = FailureKind::kOther;
};

// The text of a failure that is the program's own fault rather than the files' or the network's:
// an exception that left a job. The files were left as the failed step left them.
inline constexpr const char* kInternalFailure =
    "An internal operation failed. Your files were retained; report this problem.";

inline Failure fail(std::string message) { return Failure{std::move(message)}; }
inline Failure fail(std::string message, FailureKind kind) { return Failure{std::move(message), 0, kind}; }

template <class T>
class [[nodiscard]] Result {
 public:
  static_assert(!std::is_same_v<T, Failure>, "Result<Failure> is meaningless");

  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}            // NOLINT: implicit by design
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  template <class U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
           !std::is_same_v<std::decay_t<U>, Failure> && !std::is_same_v<std::decay_t<U>, Result>) Result(U&& value)
      : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}  // NOLINT

  // A result of another value type whose value converts to T: its value converted, or its failure.
  template <class U>
  requires(!std::is_same_v<U, T> && std::is_constructible_v<T, U&&>) Result(Result<U>&& other)  // NOLINT
      : state_(other.ok() ? State(std::in_place_index<0>, T(std::move(other).value()))
                          : State(std::in_place_index<1>, other.failure())) {}
  template <class U>
  requires(!std::is_same_v<U, T> && std::is_constructible_v<T, const U&>) Result(const Result<U>& other)  // NOLINT
      : state_(other.ok() ? State(std::in_place_index<0>, T(other.value()))
                          : State(std::in_place_index<1>, other.failure())) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; requires ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // The message and the cause; require !ok().
  const std::string& error() const { return std::get<1>(state_).message; }
  int os_error() const { return std::get<1>(state_).os_error; }
  FailureKind kind() const { return std::get<1>(state_).kind; }
  Failure failure() const { return std::get<1>(state_); }

  T value_or(T other) const& { return ok() ? value() : std::move(other); }

 private:
  using State = std::variant<T, Failure>;
  State state_;
};

// Success without a value, or a message.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failed_(true), failure_(std::move(failure)) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return failure_.message; }
  int os_error() const { return failure_.os_error; }
  FailureKind kind() const { return failure_.kind; }
  Failure failure() const { return failure_; }

 private:
  bool failed_ = false;
  Failure failure_;
};

using Status = Result<void>;

inline Status ok_status() { return Status(); }

}  // namespace tolm

#define TOLM_CONCAT_INNER(a, b) a##b
#define TOLM_CONCAT(a, b) TOLM_CONCAT_INNER(a, b)

// Returns the failure of a Status or Result expression from the enclosing function.
#define TOLM_TRY(expr)                                             \
  do {                                                             \
    auto&& tolm_try_result_ = (expr);                              \
    if (!tolm_try_result_.ok()) return tolm_try_result_.failure(); \
  } while (false)

// Declares `lhs` from the value of a Result expression, or returns its failure.
#define TOLM_ASSIGN_OR_RETURN(lhs, expr) TOLM_ASSIGN_OR_RETURN_IMPL(TOLM_CONCAT(tolm_result_, __LINE__), lhs, expr)
#define TOLM_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                               \
  if (!tmp.ok()) return tmp.failure();             \
  lhs = std::move(tmp).value()
