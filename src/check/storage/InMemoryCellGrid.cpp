/*
 * Keeps each cell as one immutable object that the map by id and the lists by symbol share.
 * putCell writes the id map first and the symbol list after it, under separate locks, so a reader
 * can meet a cell in the one before it is in the other. The two read methods copy under the locks
 * and return ordered maps that the caller owns.
 */
#include "check/storage/InMemoryCellGrid.h"

#include "check/platform/Failure.h"

namespace tolvane::check::storage {

bool InMemoryCellGrid::CellDocument::operator==(const CellDocument& other) const {
  // The same pointer on both sides, two nulls included, is equal at once; one null against a map
  // is not.
  auto sameProperties = [](const std::shared_ptr<const Properties>& a, const std::shared_ptr<const Properties>& b) {
    return a == b || (a && b && *a == *b);
  };
  return id == other.id && symbol == other.symbol && typeName == other.typeName && sourceFile == other.sourceFile &&
         line == other.line && column == other.column && stateVector == other.stateVector &&
         sameProperties(subDocumentProperties, other.subDocumentProperties);
}

InMemoryCellGrid::InMemoryCellGrid(std::string dbName, bool inMemory) : dbName_(std::move(dbName)) {
  if (!inMemory) {
    throw platform::illegalState("Strict zero-disk constraint: Database must be configured with inMemory=true");
  }
}

// The deleted copy constructor leaves no move either, so this must return a temporary, which is
// built directly in the caller's object.
InMemoryCellGrid InMemoryCellGrid::createDefault() { return InMemoryCellGrid("tolvane_cells", true); }

void InMemoryCellGrid::putCell(std::string id, platform::Text symbol, platform::Text typeName,
                               platform::Text sourceFile, std::int32_t line, std::int32_t column,
                               std::optional<vsa::HyperVector> stateVector,
                               std::shared_ptr<const Properties> subDocumentProperties) {
  auto cell = std::make_shared<const CellDocument>(CellDocument{std::move(id), std::move(symbol), std::move(typeName),
                                                                std::move(sourceFile), line, column,
                                                                std::move(stateVector),
                                                                std::move(subDocumentProperties)});
  {
    std::lock_guard<std::mutex> guard(storeLock_);
    cellStore_[cell->id] = cell;
  }
  if (!cell->symbol) return;
  // The index lock is held just long enough to find or make the list. The append then takes the
  // list's own lock, so a long append under one symbol does not hold up the others.
  std::shared_ptr<SymbolList> list;
  {
    std::lock_guard<std::mutex> guard(indexLock_);
    auto& slot = symbolIndex_[*cell->symbol];
    if (!slot) slot = std::make_shared<SymbolList>();
    list = slot;
  }
  std::lock_guard<std::mutex> guard(list->lock);
  list->cells.push_back(std::move(cell));
}

std::map<std::string, InMemoryCellGrid::CellPtr> InMemoryCellGrid::cellStore() const {
  std::lock_guard<std::mutex> guard(storeLock_);
  return {cellStore_.begin(), cellStore_.end()};
}

std::map<std::string, std::vector<InMemoryCellGrid::CellPtr>> InMemoryCellGrid::symbolIndex() const {
  // The list pointers are copied first, so the index lock is free again before a list's lock is
  // taken.
  std::map<std::string, std::shared_ptr<SymbolList>> lists;
  {
    std::lock_guard<std::mutex> guard(indexLock_);
    lists.insert(symbolIndex_.begin(), symbolIndex_.end());
  }
  std::map<std::string, std::vector<CellPtr>> out;
  for (const auto& [symbol, list] : lists) {
    std::lock_guard<std::mutex> guard(list->lock);
    out.emplace(symbol, list->cells);
  }
  return out;
}

}  // namespace tolvane::check::storage
