/*
 * Writes every extracted event as a JSON line with its embedding vector, and supplies the embedder
 * choice, the failure text and the per-file event walk that the Cortex pass also uses. The walk
 * collects the events of one manager and language, groups them by source file and hands each group
 * to a callback. The emitting pass embeds a group as one batch and prints its events in order,
 * with null vectors if the embedding fails.
 */
#include <unordered_map>

#include "check/embedders/CodeEmbedder.h"
#include "check/embedders/Json.h"
#include "check/embedders/OllamaCodeEmbedder.h"
#include "check/managers/ProjectManager.h"
#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/run/Main.h"

namespace tolvane::check::run {

using rules::ComponentRegistry;

namespace {

using embedders::Json::quote;

std::string eventLine(const extractors::CodeEvent& event, const std::vector<float>* vector) {
  return "{\"file\":" + quote(event.sourceFile) + ",\"line\":" + std::to_string(event.line) +
         ",\"col\":" + std::to_string(event.col) + ",\"kind\":" + quote(event.kind) +
         ",\"scope\":" + quote(event.scope == extractors::CodeEvent::Scope::FILE ? "file" : "statement") +
         ",\"salient\":" + (event.salient ? "true" : "false") + ",\"text\":" + quote(event.text) +
         ",\"vec\":" + (vector ? embedders::Json::array(*vector) : std::string("null")) + "}";
}

}  // namespace

std::string Main::embeddingFailure(std::exception_ptr failure) {
  // Fatal failures are thrown on, so callers that catch everything can use this helper without
  // swallowing them. It has to be given a real exception.
  if (platform::isFatal(failure)) std::rethrow_exception(failure);
  return platform::describe(failure).message.value_or("null");
}

std::unique_ptr<embedders::CodeEmbedder> Main::buildEmbedder() const {
  // The comparison ignores case, and any value other than this one selects the structural
  // embedder.
  if (platform::equalsIgnoreCase(optionEmbed, "ollama")) {
    return std::make_unique<embedders::OllamaCodeEmbedder>(optionEmbedUrl, optionEmbedModel);
  }
  return std::make_unique<embedders::StructuralEmbedder>();
}

void Main::forEachEventFile(
    const StorePtr& store,
    const std::function<void(const platform::Text& file, const std::vector<CodeEvent>& events)>& visit) {
  for (const auto& manager : ComponentRegistry::getProjectManagers()) {
    for (const auto& language : manager->getDetectedLanguages()) {
      Extractor& extractor = ComponentRegistry::getLanguageExtractor(language);
      std::vector<CodeEvent> events;
      auto sequence = extractor.emitEvents(manager, store);
      while (auto event = sequence.next()) events.push_back(std::move(*event));
      // Groups are made only from existing events, so a callback is never given an empty list.
      if (events.empty()) continue;
      // Files in the order of their first event; an event without a file groups apart.
      std::vector<std::pair<platform::Text, std::vector<CodeEvent>>> files;
      // The map holds positions in the file list, not pointers, since that list may reallocate as
      // it grows. Events from files A, B, A get slots 0, 1, 0, leaving A with two events and B
      // with one.
      std::unordered_map<std::string, std::size_t> named;
      std::optional<std::size_t> unnamed;
      for (auto& event : events) {
        std::size_t slot;
        if (event.sourceFile) {
          // The candidate slot is the list size before the append, which is the index that a new
          // entry will get. For a known path nothing is inserted and the stored slot is used.
          auto [it, added] = named.emplace(*event.sourceFile, files.size());
          if (added) files.emplace_back(event.sourceFile, std::vector<CodeEvent>{});
          slot = it->second;
        } else {
          // Events without a file share one slot, kept outside the map so that they do not mix
          // with a path that is an empty string.
          if (!unnamed) {
            unnamed = files.size();
            files.emplace_back(std::nullopt, std::vector<CodeEvent>{});
          }
          slot = *unnamed;
        }
        files[slot].second.push_back(std::move(event));
      }
      // The events have been moved into the groups, so the emptied storage is released before the
      // visits, which may be long.
      events.clear();
      events.shrink_to_fit();
      // Grouping is per manager and language, so a path that turns up under two of them is visited
      // twice.
      for (const auto& [file, fileEvents] : files) visit(file, fileEvents);
    }
  }
}

void Main::runEventEmitterPass(const StorePtr& store) {
  auto embedder = buildEmbedder();
  forEachEventFile(store, [&](const platform::Text& file, const std::vector<CodeEvent>& events) {
    emitBatch(*embedder, file, events);
  });
}

void Main::emitBatch(embedders::CodeEmbedder& embedder, const platform::Text& file,
                     const std::vector<CodeEvent>& events) {
  // Vectors are all or nothing for a batch: this is set only after the count check, so a short
  // answer leaves every event of the file with null.
  std::optional<FloatVectors> vectors;
  try {
    FloatVectors embedded = embedder.embed(events);
    if (embedded.size() != events.size()) {
      throw platform::illegalState("embedder returned " + std::to_string(embedded.size()) + " vectors, expected " +
                                   std::to_string(events.size()));
    }
    vectors = std::move(embedded);
  } catch (...) {
    platform::printErr("[emit-events] embedding failed for " + file.value_or("null") + ": " +
                       embeddingFailure(std::current_exception()) + " \u2014 emitting events without vectors");
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Indexing is in range because the vector count was checked against the event count.
    platform::printOut(eventLine(events[i], vectors ? &(*vectors)[i] : nullptr));
  }
}

}  // namespace tolvane::check::run
