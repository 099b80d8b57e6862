/*
 * Builds the program's exceptions and takes any exception apart again for reports. describe does
 * the central work: it rethrows the pointer and lets the catch clauses sort it into kind, message
 * and cause, which failureText, describeCause and isFatal then read. Only a Failure carries a
 * cause, so a chain ends at the first exception of another type.
 */
#include "check/platform/Failure.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>

namespace tolvane::platform {

Failure::Failure(std::string kind, std::optional<std::string> message, std::exception_ptr cause)
    : kind_(std::move(kind)), message_(std::move(message)), cause_(cause) {
  // Built once here because what() is noexcept and hands out a pointer that has to stay valid as
  // long as the object.
  what_ = message_ ? kind_ + ": " + *message_ : kind_;
}

const char* Failure::what() const noexcept { return what_.c_str(); }

Failure illegalArgument(std::string message) {
  return Failure("IllegalArgumentException", std::move(message));
}

Failure illegalState(std::string message) {
  return Failure("IllegalStateException", std::move(message));
}

Failure ioFailure(std::string kind, std::optional<std::string> message, std::exception_ptr cause) {
  return Failure(std::move(kind), std::move(message), cause);
}

Failure runtimeWrapping(std::exception_ptr cause) {
  return Failure("RuntimeException", failureText(cause, false), cause);
}

namespace {

// The unqualified name of a library exception's dynamic type.
std::string typeName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // The search for "::" stops at the first '<', so qualified template arguments are not cut:
  // "a::B<c::D>" gives "B<c::D>".
  auto template_start = name.find('<');
  auto last = name.rfind("::", template_start);
  return last == std::string::npos ? name : name.substr(last + 2);
}

}  // namespace

FailureInfo describe(std::exception_ptr failure) {
  try {
    // The pointer must not be null here. Failure and bad_alloc both derive from std::exception, so
    // their clauses have to stand before the general one.
    std::rethrow_exception(failure);
  } catch (const Failure& f) {
    return {f.kind(), f.message(), f.cause()};
  } catch (const std::bad_alloc&) {
    return {"OutOfMemoryError", std::nullopt, nullptr};
  } catch (const std::exception& e) {
    std::string message = e.what();
    return {typeName(typeid(e)), message.empty() ? std::nullopt : std::optional(message), nullptr};
  } catch (...) {
    return {"UnknownError", std::nullopt, nullptr};
  }
}

std::string failureText(std::exception_ptr failure, bool withPlaceholder) {
  FailureInfo info = describe(failure);
  if (info.message) return info.kind + ": " + *info.message;
  return withPlaceholder ? info.kind + ": (no message)" : info.kind;
}

std::string describeCause(std::exception_ptr failure) {
  std::string out;
  // Bounded: a cause chain that loops back on itself must not hang the report.
  for (int depth = 0; failure && depth < 64; ++depth) {
    if (!out.empty()) out += ": ";
    out += failureText(failure, true);
    // The loop ends at a null cause, so a null failure gives an empty text.
    failure = describe(failure).cause;
  }
  return out;
}

}  // namespace tolvane::platform

namespace tolvane::platform {

bool isFatal(std::exception_ptr failure) {
  return describe(failure).kind == "OutOfMemoryError";
}

}  // namespace tolvane::platform
