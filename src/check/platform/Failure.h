#pragma once

#include <exception>
#include <optional>
#include <string>

namespace tolvane::platform {

// The one exception type of the program. A failure has a short kind name
// ("IllegalArgumentException", "IOException"), a message that may be absent and
// an optional cause; "scan failed: " lines print the whole chain.
class Failure : public std::exception {
 public:
  Failure(std::string kind, std::optional<std::string> message,
          std::exception_ptr cause = nullptr);

  const std::string& kind() const noexcept { return kind_; }
  const std::optional<std::string>& message() const noexcept { return message_; }
  std::exception_ptr cause() const noexcept { return cause_; }
  const char* what() const noexcept override;

 private:
  std::string kind_;
  std::optional<std::string> message_;
  std::exception_ptr cause_;
  std::string what_;
};

// The failure kinds the program raises itself.
Failure illegalArgument(std::string message);
Failure illegalState(std::string message);
Failure ioFailure(std::string kind, std::optional<std::string> message,
                  std::exception_ptr cause = nullptr);
// Wraps a failure: the message is the cause's text form ("Kind: message").
Failure runtimeWrapping(std::exception_ptr cause);

// Kind name and message of any exception, ours or a library's.
struct FailureInfo {
  std::string kind;
  std::optional<std::string> message;
  std::exception_ptr cause;
};
FailureInfo describe(std::exception_ptr failure);

// "Kind: message" of one failure, "(no message)" standing in for an absent message
// when withPlaceholder is set; without it an absent message gives the kind alone.
std::string failureText(std::exception_ptr failure, bool withPlaceholder = true);

// The failure and each of its causes in turn, "Kind: message" joined by ": ".
std::string describeCause(std::exception_ptr failure);

}  // namespace tolvane::platform

namespace tolvane::platform {

// The depth guards that stand in for a stack overflow raise this kind. They unwind
// cleanly, so one file's failure of this kind ends only that file.
inline constexpr const char* kStackOverflow = "StackOverflowError";
// A parse whose prediction work passed the parser's budget.
inline constexpr const char* kPredictionBudget = "PredictionBudgetExceeded";
// A parse whose tokens and tree nodes passed the memory bound of one file.
inline constexpr const char* kParseMemory = "ParseMemoryExceeded";
// Failures that end the process's work rather than one file's: memory exhaustion.
// Per-file containment lets them pass.
bool isFatal(std::exception_ptr failure);

}  // namespace tolvane::platform
