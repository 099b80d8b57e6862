#pragma once

#include <cstddef>
#include <cstdint>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr {

// A token's numbers packed small: positions and indexes in 32 bits, the type in 16, the
// channel in 8, the all-ones value of each standing for the runtime's none, (size_t)-1.
namespace packed {

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);
inline constexpr std::uint32_t kUnset = UINT32_MAX;
inline constexpr std::uint16_t kSmallUnset = UINT16_MAX;
inline constexpr std::uint8_t kTinyUnset = UINT8_MAX;

inline std::size_t wide(std::uint32_t value) { return value == kUnset ? kNone : value; }
inline std::uint32_t narrow(std::size_t value) { return value == kNone ? kUnset : static_cast<std::uint32_t>(value); }
inline std::size_t wideType(std::uint16_t type) { return type == kSmallUnset ? kNone : type; }
inline std::uint16_t narrowType(std::size_t type) {
  return type == kNone || type >= kSmallUnset ? kSmallUnset : static_cast<std::uint16_t>(type);
}
inline std::size_t wideChannel(std::uint8_t channel) { return channel == kTinyUnset ? kNone : channel; }
inline std::uint8_t narrowChannel(std::size_t channel) {
  return channel == kNone || channel >= kTinyUnset ? kTinyUnset : static_cast<std::uint8_t>(channel);
}

}  // namespace packed

// The runtime's token class `Base` with every number of its own, packed. The fields come
// last, so that a derived class's first small member fills the padding after them.
template <class Base>
class PackedFields : public Base {
 public:
  std::size_t getType() const override { return packed::wideType(type_); }
  std::size_t getLine() const override { return packed::wide(line_); }
  std::size_t getCharPositionInLine() const override { return packed::wide(column_); }
  std::size_t getChannel() const override { return packed::wideChannel(channel_); }
  std::size_t getTokenIndex() const override { return packed::wide(index_); }
  std::size_t getStartIndex() const override { return packed::wide(start_); }
  std::size_t getStopIndex() const override { return packed::wide(stop_); }

 protected:
  std::uint32_t line_ = packed::kUnset, column_ = packed::kUnset, index_ = packed::kUnset;
  std::uint32_t start_ = packed::kUnset, stop_ = packed::kUnset;
  std::uint16_t type_ = packed::kSmallUnset;
  std::uint8_t channel_ = packed::kTinyUnset;
};

}  // namespace tolvane::check::antlr
