// Template parts of ParserUtils; included from ParserUtils.h only.
#pragma once

#include <deque>

#include "check/platform/Failure.h"

namespace tolvane::check::extractors::ParserUtils {

template <class T>
platform::Seq<T> flatten(Node root, std::function<platform::Seq<T>(const Node&)> mapping) {
  struct State {
    std::deque<Node> pending;
    platform::Seq<T> ready;
    bool readyLive = false;
  };
  auto state = std::make_shared<State>();
  if (root) state->pending.push_back(root);
  return platform::Seq<T>([state, root, mapping = std::move(mapping)]() -> std::optional<T> {
    while (true) {
      if (state->readyLive) {
        if (auto value = state->ready.next()) return value;
        state->readyLive = false;
      }
      if (state->pending.empty()) return std::nullopt;
      Node node = std::move(state->pending.front());
      state->pending.pop_front();
      if (!node) continue;
      // The node's mapping is produced whole before any of it is handed out.
      state->ready = platform::Seq<T>::of(mapping(node).toVector());
      state->readyLive = true;
      for (auto* child : node->children) {
        if (auto* rule = dynamic_cast<antlr4::ParserRuleContext*>(child)) {
          state->pending.push_back(Node(node, rule));
        }
      }
    }
  });
}

template <class T>
platform::Seq<T> containedPerFile(platform::Seq<T> sequence, std::string path) {
  auto ended = std::make_shared<bool>(false);
  return platform::Seq<T>([sequence, path = std::move(path), ended]() mutable -> std::optional<T> {
    if (*ended) return std::nullopt;
    try {
      auto value = sequence.next();
      if (!value) *ended = true;
      return value;
    } catch (...) {
      auto failure = std::current_exception();
      if (platform::isFatal(failure)) throw;
      *ended = true;
      warnExtractionFailed(path, failure);
      return std::nullopt;
    }
  });
}

template <class T, class Trees>
platform::Seq<T> extractIfMatches(const std::string& path, std::type_identity_t<Trees>* parseCache, TextCache* textCache,
                                  const std::function<bool(const std::string&)>& textFilter,
                                  const ParserFunction& parserFunction,
                                  std::function<platform::Seq<T>(const Node&)> extraction) {
  // Whole extraction at the first pull, handed out one at a time.
  auto whole = [extraction](const Node& tree) {
    return platform::Seq<T>::of(extraction(tree).toVector());
  };
  Node tree;
  bool parsing = false;
  try {
    std::string read;
    const std::string* text = nullptr;
    if (textCache) {
      auto it = textCache->find(path);
      if (it == textCache->end()) {
        it = textCache->emplace(path, readOrWarn(path)).first;
        forgetAheadText(path);
      }
      text = &it->second;
    } else {
      read = readOrWarn(path);
      text = &read;
    }
    if (!textFilter(*text)) return platform::Seq<T>::empty();
    if (parseCache && parseCache->known(path)) {
      Node hit = parseCache->get(path, *text, parserFunction);
      // A file whose parse failed has warned once already.
      if (!hit) return platform::Seq<T>::empty();
      return containedPerFile(platform::Seq<T>::defer([whole, hit]() { return whole(hit); }), path);
    }
    parsing = true;
    tree = parseOrTake(path, *text, parserFunction);
    // The text cache keeps every text until the process ends.
    if (textCache) readInputFromCache(tree, *text);
  } catch (...) {
    // One file's text test or parse fails that file alone; the scan goes on.
    auto failure = std::current_exception();
    if (platform::isFatal(failure)) throw;
    if (parsing && parseCache) parseCache->put(path, Node(), 0);
    warnExtractionFailed(path, failure);
    return platform::Seq<T>::empty();
  }
  const std::size_t weight = textCache ? textCache->at(path).size() : 0;
  return containedPerFile(platform::Seq<T>::defer([whole, tree, parseCache, path, weight]() {
                            if (parseCache) parseCache->put(path, tree, weight);
                            return whole(tree);
                          }),
                          path);
}

}  // namespace tolvane::check::extractors::ParserUtils
