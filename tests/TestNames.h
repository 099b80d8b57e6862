// Names and printouts for the cases of parameterised test tables, so that a failing case names
// itself instead of showing its bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tolvane::testnames {

inline bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Letters and digits of the text, each run of anything else (underscores too) turned into one '_',
// none at either end. Long texts are cut, at a '_' where one is close, to keep test names short.
inline std::string sanitized(std::string_view text, std::size_t maxLength = 64) {
  std::string out;
  for (char c : text) {
    if (isNameChar(c)) {
      out += c;
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  if (out.size() > maxLength) {
    std::size_t cut = out.rfind('_', maxLength);
    out.resize(cut != std::string::npos && cut > maxLength / 2 ? cut : maxLength);
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

// One valid, unique name per description, in order. A description that sanitizes to nothing, or to
// the same name as another one, gets the case's index appended: "case3", "a_b_case7".
inline std::vector<std::string> uniqueNames(const std::vector<std::string>& descriptions) {
  std::vector<std::string> names;
  std::multiset<std::string> all;
  for (const auto& description : descriptions) {
    names.push_back(sanitized(description));
    all.insert(names.back());
  }
  std::set<std::string> taken;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string& name = names[i];
    if (name.empty()) {
      name = "case" + std::to_string(i);
    } else if (all.count(name) > 1) {
      name += "_case" + std::to_string(i);
    }
    // An appended index can meet a name that was written that way.
    while (!taken.insert(name).second) name += "_" + std::to_string(i);
  }
  return names;
}

// A name generator for INSTANTIATE_TEST_SUITE_P over `::testing::ValuesIn(table)`: each case is named
// after `describe(case)`, made unique within the table.
template <class Case, std::size_t N>
auto namedAfter(const Case (&table)[N], std::string (*describe)(const std::type_identity_t<Case>&)) {
  return [&table, describe](const ::testing::TestParamInfo<Case>& info) {
    std::vector<std::string> descriptions;
    for (const Case& c : table) descriptions.push_back(describe(c));
    return uniqueNames(descriptions)[info.index];
  };
}

// The text in double quotes, on one line, with C escapes for quotes, backslashes, control
// characters and bytes above ASCII (written as the tables write them). gtest's own string printer
// adds a second line for UTF-8 text, which would break the test listing CTest reads.
inline std::string literal(std::string_view text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\f': out += "\\f"; break;
      case '\v': out += "\\v"; break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace tolvane::testnames
