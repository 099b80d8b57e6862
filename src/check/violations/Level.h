#pragma once

#include <cstdint>
#include <string>

namespace tolvane::check::violations {

// A finding's severity: a name and an integer value, compared by value alone.
// The named levels: OFF, SEVERE, WARNING, INFO, CONFIG, FINE, FINER, FINEST, ALL.
class Level {
 public:
  Level(std::string name, std::int32_t value) : name_(std::move(name)), value_(value) {}

  static Level info();

  // A rule pack's level text: a level name in capitals, or a decimal integer (the named
  // level of that value, else a new level named by the text itself). Anything else
  // throws IllegalArgumentException "Bad level \"text\"".
  static Level parse(const std::string& text);

  const std::string& name() const { return name_; }
  std::int32_t value() const { return value_; }

  bool operator==(const Level& other) const { return value_ == other.value_; }

 private:
  std::string name_;
  std::int32_t value_;
};

}  // namespace tolvane::check::violations
