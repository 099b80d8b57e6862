#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "check/platform/Text.h"
#include "check/vsa/HyperVector.h"

namespace tolvane::check::storage {

// A cell property: the argument texts of a call, or a flag.
using PropertyValue = std::variant<std::vector<std::string>, bool>;
using Properties = std::map<std::string, PropertyValue>;

// A write-only store of call-site cells, held in memory for the life of its owner.
class InMemoryCellGrid {
 public:
  struct CellDocument {
    std::string id;
    platform::Text symbol;
    platform::Text typeName;
    platform::Text sourceFile;
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::optional<vsa::HyperVector> stateVector;
    // The map the caller handed over, not a copy.
    std::shared_ptr<const Properties> subDocumentProperties;

    bool operator==(const CellDocument& other) const;
  };
  using CellPtr = std::shared_ptr<const CellDocument>;

  // Fails with IllegalStateException unless the grid is to live in memory.
  InMemoryCellGrid(std::string dbName, bool inMemory);

  // "tolvane_cells", in memory.
  static InMemoryCellGrid createDefault();

  // Replaces any cell with the same id; a present symbol also lists the cell under
  // it, and that list keeps every cell ever added. Safe for concurrent callers.
  void putCell(std::string id, platform::Text symbol, platform::Text typeName, platform::Text sourceFile,
               std::int32_t line, std::int32_t column, std::optional<vsa::HyperVector> stateVector,
               std::shared_ptr<const Properties> subDocumentProperties);

  // Read-only views for inspection; the program itself only writes.
  const std::string& dbName() const { return dbName_; }
  std::map<std::string, CellPtr> cellStore() const;
  std::map<std::string, std::vector<CellPtr>> symbolIndex() const;

  InMemoryCellGrid(const InMemoryCellGrid&) = delete;
  InMemoryCellGrid& operator=(const InMemoryCellGrid&) = delete;

 private:
  struct SymbolList {
    std::mutex lock;
    std::vector<CellPtr> cells;
  };

  std::string dbName_;
  mutable std::mutex storeLock_;
  std::unordered_map<std::string, CellPtr> cellStore_;
  mutable std::mutex indexLock_;
  std::unordered_map<std::string, std::shared_ptr<SymbolList>> symbolIndex_;
};

}  // namespace tolvane::check::storage
