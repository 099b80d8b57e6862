#include "JavaParserBase.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "JavaParser.h"
#include "check/platform/Failure.h"

namespace tolvane::check::antlr::java {

namespace {

using antlr4::atn::ATNConfig;
using antlr4::atn::PredictionContext;
using antlr4::atn::RuleTransition;

[[noreturn]] void tooDeep() { throw platform::Failure(platform::kStackOverflow, std::nullopt); }

bool isNameToken(std::size_t type) {
  switch (type) {
    case JavaParser::EXPORTS:
    case JavaParser::MODULE:
    case JavaParser::OPEN:
    case JavaParser::OPENS:
    case JavaParser::PERMITS:
    case JavaParser::PROVIDES:
    case JavaParser::RECORD:
    case JavaParser::REQUIRES:
    case JavaParser::SEALED:
    case JavaParser::TO:
    case JavaParser::TRANSITIVE:
    case JavaParser::USES:
    case JavaParser::VAR:
    case JavaParser::WHEN:
    case JavaParser::WITH:
    case JavaParser::YIELD:
    case JavaParser::IDENTIFIER:
      return true;
    default:
      return false;
  }
}

// Prediction looks ahead through nested input before the parser descends into it, and the
// runtime walks its context stacks recursively (closure, merge, release). Bounding how
// deep a context stack may grow bounds all of those.
class DepthGuardedSimulator : public antlr4::atn::ParserATNSimulator {
 public:
  using ParserATNSimulator::ParserATNSimulator;

  std::size_t adaptivePredict(antlr4::TokenStream* input, std::size_t decision,
                              antlr4::ParserRuleContext* outerContext) override {
    struct Fresh {
      DepthGuardedSimulator* self;
      // Clearing a hash map costs as much as the largest it ever was, and the runtime
      // clears its merge cache after every prediction: hand it a new one instead.
      ~Fresh() { self->mergeCache = antlr4::atn::PredictionContextMergeCache(); }
    } fresh{this};
    return ParserATNSimulator::adaptivePredict(input, decision, outerContext);
  }

 protected:
  Ref<ATNConfig> ruleTransition(Ref<ATNConfig> const& config, RuleTransition* t) override {
    std::size_t depth = depthOf(config->context.get());
    if (depth >= JavaParserBase::kMaxDepth) tooDeep();
    Ref<ATNConfig> pushed = ParserATNSimulator::ruleTransition(config, t);
    remember(pushed->context.get(), depth + 1);
    return pushed;
  }

 private:
  // Depths of recently seen contexts, direct-mapped. A slot counts only while its context
  // still has the hash it had, so a freed and reused address reads as a miss.
  struct Slot {
    const PredictionContext* context = nullptr;
    std::size_t hash = 0;
    std::size_t depth = 0;
  };
  static constexpr unsigned kSlotBits = 14;

  Slot& slotOf(const PredictionContext* context) {
    auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(context));
    return slots_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
  }

  bool recall(const PredictionContext* context, std::size_t& depth) {
    const Slot& slot = slotOf(context);
    if (slot.context != context || slot.hash != context->hashCode()) return false;
    depth = slot.depth;
    return true;
  }

  void remember(const PredictionContext* context, std::size_t depth) {
    if (context) slotOf(context) = Slot{context, context->hashCode(), depth};
  }

  // Longest path from the context to the empty stack, without recursion.
  std::size_t depthOf(const PredictionContext* root) {
    if (!root || root->isEmpty()) return 0;
    std::size_t known = 0;
    if (recall(root, known)) return known;
    struct Frame {
      const PredictionContext* context;
      std::size_t next = 0;
      std::size_t deepest = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({root});
    std::size_t result = 0;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.context->size()) {
        // The root holds its ancestors alive for the whole walk.
        const PredictionContext* parent = top.context->getParent(top.next++).get();
        if (!parent || parent->isEmpty()) continue;
        if (recall(parent, known)) {
          top.deepest = std::max(top.deepest, known);
          continue;
        }
        if (stack.size() > JavaParserBase::kMaxDepth) tooDeep();
        stack.push_back({parent});
        continue;
      }
      std::size_t depth = top.deepest + 1;
      remember(top.context, depth);
      stack.pop_back();
      if (stack.empty()) {
        result = depth;
      } else {
        stack.back().deepest = std::max(stack.back().deepest, depth);
      }
    }
    return result;
  }

  std::vector<Slot> slots_ = std::vector<Slot>(std::size_t{1} << kSlotBits);
};

}  // namespace

JavaParserBase::JavaParserBase(antlr4::TokenStream* input) : antlr4::Parser(input) {}

bool JavaParserBase::IsNotIdentifierAssign() {
  if (!isNameToken(_input->LA(1))) return true;
  return _input->LA(2) != JavaParser::ASSIGN;
}

bool JavaParserBase::DoLastRecordComponent() {
  auto* list = dynamic_cast<JavaParser::RecordComponentListContext*>(_ctx);
  if (!list) return true;
  std::vector<JavaParser::RecordComponentContext*> components = list->recordComponent();
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (components[i]->ELLIPSIS()) return false;
  }
  return true;
}

void JavaParserBase::enterGuarded() {
  if (!predictionGuarded_) installPredictionGuard();
  if (depth_ >= kMaxDepth) tooDeep();
  ++depth_;
}

void JavaParserBase::enterRule(antlr4::ParserRuleContext* localctx, std::size_t state, std::size_t ruleIndex) {
  enterGuarded();
  Parser::enterRule(localctx, state, ruleIndex);
}

void JavaParserBase::enterRecursionRule(antlr4::ParserRuleContext* localctx, std::size_t state,
                                        std::size_t ruleIndex, int precedence) {
  enterGuarded();
  Parser::enterRecursionRule(localctx, state, ruleIndex, precedence);
}

void JavaParserBase::unrollRecursionContexts(antlr4::ParserRuleContext* parentctx) {
  if (depth_ > 0) --depth_;
  Parser::unrollRecursionContexts(parentctx);
}

void JavaParserBase::exitRule() {
  if (depth_ > 0) --depth_;
  Parser::exitRule();
}

void JavaParserBase::notifyErrorListeners(antlr4::Token* offendingToken, const std::string& msg,
                                          std::exception_ptr e) {
  static const std::string marker = "failed predicate: ";
  auto at = msg.find(marker);
  bool failedPredicate = false;
  if (e) {
    try {
      std::rethrow_exception(e);
    } catch (const antlr4::FailedPredicateException&) {
      failedPredicate = true;
    } catch (...) {
    }
  }
  if (failedPredicate && at != std::string::npos) {
    std::size_t textStart = at + marker.size();
    if (textStart < msg.size() && msg[textStart] != '{' && msg.back() == '?') {
      std::string text = msg.substr(textStart, msg.size() - textStart - 1);
      Parser::notifyErrorListeners(offendingToken, msg.substr(0, textStart) + "{" + text + "}?", e);
      return;
    }
  }
  Parser::notifyErrorListeners(offendingToken, msg, e);
}

// The generated constructor sets the runtime's plain simulator; it is swapped for the
// guarded one before the first rule predicts anything.
void JavaParserBase::installPredictionGuard() {
  predictionGuarded_ = true;
  auto* plain = getInterpreter<antlr4::atn::ParserATNSimulator>();
  if (!plain || dynamic_cast<DepthGuardedSimulator*>(plain)) return;
  auto* guarded = new DepthGuardedSimulator(this, plain->atn, plain->decisionToDFA, plain->getSharedContextCache());
  guarded->setPredictionMode(plain->getPredictionMode());
  _interpreter = guarded;
  delete plain;
}

}  // namespace tolvane::check::antlr::java
