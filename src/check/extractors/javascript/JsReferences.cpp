// References of tracked names, the chase from stored positions, and returned values.
#include "check/extractors/javascript/JsState.h"
#include "check/extractors/javascript/JsTree.h"

namespace tolvane::check::extractors::javascript {

using namespace tree;
using JS = JavaScriptExtractor;

namespace {

// The callback whose parameter receives the value itself.
const std::map<std::string, std::size_t>& sameTypeCallbacks() {
  // Method name to the zero-based place of the parameter in its callback: in c.withSession(s =>
  // ...) it is s, at 0.
  static const std::map<std::string, std::size_t> table = {{"withSession", 0}};
  return table;
}

// The member an access names: the property, or the bracketed text as written.
Text memberOf(Ctx* access) {
  if (auto* dot = as<JsParser::MemberDotExpressionContext>(access)) {
    return dot->identifierName() ? Text(text(dot->identifierName())) : std::nullopt;
  }
  if (auto* index = as<JsParser::MemberIndexExpressionContext>(access)) {
    return index->expressionSequence() ? Text(text(index->expressionSequence())) : std::nullopt;
  }
  return std::nullopt;
}

// An arrow function counts only when its body is a bare expression; one with a block body is
// reached through the return statements in it.
bool isReturningNode(Ctx* node) {
  if (is<JsParser::ReturnStatementContext>(node)) return true;
  auto* arrow = as<JsParser::ArrowFunctionContext>(node);
  return arrow && arrow->arrowFunctionBody() && arrow->arrowFunctionBody()->singleExpression();
}

}  // namespace

// Goes by spelling alone, whatever scope a name belongs to; extractReferences narrows the answer.
// The indexed route and the walk below must accept the same nodes in the same order, so a change
// to one needs its twin in the other.
std::vector<IdentifierUsageInfo> JS::extractReferencesByName(const Node& program, const Identifier& seed) {
  std::vector<IdentifierUsageInfo> out;
  if (!seed.identifier()) return out;
  const std::string& name = *seed.identifier();
  if (is<JsParser::ProgramContext>(program.get()) && plainTree(program.get())) {
    // Each node the walk below accepts is spelled like the name, or is the access or call
    // around such a node: without recovery's leaves, a node's text is its tokens'.
    std::vector<Ctx*> found;
    // Nodes of several kinds can share one spelling, such as an argument and the expression in it,
    // so the kind decides which of them count.
    for (Ctx* spelled : spelledAs(program.get(), name)) {
      if (auto* identifier = as<JsParser::IdentifierExpressionContext>(spelled)) {
        if (identifier->Identifier()) found.push_back(spelled);
      } else if (auto* arrow = as<JsParser::ArrowFunctionParametersContext>(spelled)) {
        if (arrow->Identifier()) found.push_back(spelled);
      } else if (auto* argument = as<JsParser::ArgumentContext>(spelled)) {
        if (argument->Identifier()) found.push_back(spelled);
      }
      // The access around a hit is a usage of its own: x.y gives both x and x.y. Comparing with
      // singleExpression keeps to the object's side, so in a[x] the access is not taken as one of
      // x.
      auto* parent = spelled->parent;
      if (auto* dot = as<JsParser::MemberDotExpressionContext>(parent)) {
        if (dot->singleExpression() == spelled) found.push_back(dot);
      } else if (auto* index = as<JsParser::MemberIndexExpressionContext>(parent)) {
        if (index->singleExpression() == spelled) found.push_back(index);
      } else if (auto* call = as<JsParser::ArgumentsExpressionContext>(parent)) {
        // For x(...).y the usage is the outer access, not the call.
        auto* around = as<JsParser::MemberDotExpressionContext>(call->parent);
        if (call->singleExpression() == spelled && around && around->singleExpression() == call) {
          found.push_back(around);
        }
      }
    }
    // An access was added after its object though it lies higher in the tree. Sorting puts x.y
    // before x again, as the walk would.
    sortInWalkOrder(found);
    for (Ctx* node : found) {
      const bool access = is<JsParser::MemberDotExpressionContext>(node) || is<JsParser::MemberIndexExpressionContext>(node);
      out.emplace_back(seed.sourceFile(), seed, access ? memberOf(node) : Text(), nodeIn(program, node));
    }
    return out;
  }
  // Taken for a root that is no program and for a tree that error recovery touched, where a node's
  // tokens need not be its leaves.
  forEachBreadthFirst(program.get(), [&](Ctx* node) {
    Text member;
    bool found = false;
    if (auto* dot = as<JsParser::MemberDotExpressionContext>(node)) {
      Ctx* object = dot->singleExpression();
      if (textIs(object, name)) {
        found = true;
      } else if (auto* call = as<JsParser::ArgumentsExpressionContext>(object)) {
        found = textIs(call->singleExpression(), name);
      }
      if (found) member = memberOf(node);
    } else if (auto* index = as<JsParser::MemberIndexExpressionContext>(node)) {
      if (textIs(index->singleExpression(), name)) {
        found = true;
        member = memberOf(node);
      }
    } else if (auto* identifier = as<JsParser::IdentifierExpressionContext>(node)) {
      found = identifier->Identifier() && identifier->Identifier()->getText() == name;
    } else if (auto* arrow = as<JsParser::ArrowFunctionParametersContext>(node)) {
      found = arrow->Identifier() && arrow->Identifier()->getText() == name;
    } else if (auto* argument = as<JsParser::ArgumentContext>(node)) {
      found = argument->Identifier() && textIs(argument, name);
    }
    if (found) out.emplace_back(seed.sourceFile(), seed, member, nodeIn(program, node));
  });
  return out;
}

std::vector<IdentifierUsageInfo> JS::extractReferences(const Node& program, const Identifier& seed) {
  std::vector<IdentifierUsageInfo> all = extractReferencesByName(program, seed);
  // Without a scope for the seed there is nothing to compare with, and the matches by name stand
  // unfiltered.
  Ctx* scope = seedScope(seed.sourceFile(), program, seed);
  if (!scope) return all;
  const std::string root = rootName(*seed.identifier());
  std::vector<IdentifierUsageInfo> kept;
  for (auto& usage : all) {
    // Scopes are compared by address, so the seed's scope and the usages must come from the same
    // parse. A usage of an inner variable with the same name resolves to another node and is
    // dropped.
    if (resolveScope(*seed.sourceFile(), program, usage.context().get(), root) == scope) kept.push_back(std::move(usage));
  }
  return kept;
}

// The climb starts above the stored node, so a stored a.b within a.b.c gives a.b.c with member c,
// never a.b itself. The nearest access is taken even when the stored node is not its object but,
// say, an argument inside it.
std::optional<IdentifierUsageInfo> JS::extractReferenceIfFound(const IdentifierUsageInfo& stored) {
  if (!stored.context()) return std::nullopt;
  Ctx* access = findParent(stored.context().get(), [](Ctx* node) {
    return is<JsParser::MemberDotExpressionContext>(node) || is<JsParser::MemberIndexExpressionContext>(node);
  });
  if (!access) return std::nullopt;
  return IdentifierUsageInfo(stored.sourceFile(), stored.identifier(), memberOf(access), nodeIn(stored.context(), access));
}

// Names what receives the stored value: the parameter of a known callback, else the nearest
// declaration or assignment around it. Gives one identifier at most.
std::vector<Identifier> JS::getVariableIfFound(const IdentifierUsageInfo& stored, const std::string& seedType) {
  Ctx* context = stored.context().get();
  if (!context) return {};
  if (auto* dot = as<JsParser::MemberDotExpressionContext>(context)) {
    auto callback = dot->identifierName() ? sameTypeCallbacks().find(text(dot->identifierName()))
                                          : sameTypeCallbacks().end();
    auto* call = as<JsParser::ArgumentsExpressionContext>(context->parent);
    if (callback != sameTypeCallbacks().end() && call && call->singleExpression() == context && call->arguments()) {
      for (auto* argument : call->arguments()->argument()) {
        Ctx* function = functionOf(argument);
        if (!function) continue;
        ParamSlots slots = paramSlots(stored.context(), function);
        // The first argument that is a function decides. If it lacks the parameter the answer is
        // empty, without a look at a declaration around the call; only a call with no function
        // argument falls through to that.
        if (callback->second < slots.size() && slots[callback->second]) {
          const ParamSlot& slot = *slots[callback->second];
          return {Identifier(stored.sourceFile(), Text(seedType), Text(slot.name), slot.binding)};
        }
        return {};
      }
    }
  }
  // The nearest holder wins: for c.d() in a = b = c.d() it is the assignment to b.
  Ctx* holder = findParent(context, [](Ctx* node) {
    return is<JsParser::VariableDeclarationContext>(node) || is<JsParser::AssignmentExpressionContext>(node);
  });
  if (!holder) return {};
  std::string name;
  if (auto* assignment = as<JsParser::AssignmentExpressionContext>(holder)) {
    // The name is the target's text as written, so an assignment to this.db is tracked as this.db.
    name = text(assignment->singleExpression(0));
  } else {
    name = text(as<JsParser::VariableDeclarationContext>(holder)->assignable());
  }
  return {Identifier(stored.sourceFile(), Text(seedType), Text(name), nodeIn(stored.context(), holder))};
}

Text JS::storedReceiverText(const IdentifierUsageInfo& stored) {
  if (auto* dot = as<JsParser::MemberDotExpressionContext>(stored.context().get())) return text(dot->singleExpression());
  return std::nullopt;
}

// Picks the roots, adds the functions that return them, then collects references and exports for
// the lot. Roots come from the first source that has any: the variables with their aliases, the
// receiver's text, or the stored name.
std::vector<IdentifierUsageInfo> JS::chaseAliasesAndExports(const std::string& path, const Node& program,
                                                            const IdentifierUsageInfo& stored,
                                                            const std::string& seedType, const Text& returnType,
                                                            ManagerPtr manager, StorePtr store, Chased* chased) {
  std::vector<Identifier> variables = getVariableIfFound(stored, seedType);
  Text receiver = storedReceiverText(stored);
  Text storedName = stored.identifier() ? stored.identifier()->identifier() : std::nullopt;
  std::vector<Identifier> roots;
  if (!variables.empty()) {
    for (const Identifier& variable : variables) {
      roots.push_back(variable);
      const auto& aliases = memoAliases(path, program, variable);
      roots.insert(roots.end(), aliases.begin(), aliases.end());
    }
  } else if (receiver) {
    // No declaration was found here, so the root goes by its spelling and carries no definition.
    roots.emplace_back(stored.sourceFile(), Text(seedType), receiver, Node());
  } else if (storedName) {
    roots.emplace_back(stored.sourceFile(), Text(seedType), storedName, Node());
  }
  std::vector<Identifier> expansion;
  auto expand = [&](const Identifier& identifier) {
    // With a shared set, an identifier chased before is not chased again; without one, each is
    // taken, duplicates included.
    if (!chased || chased->insert(identifier).second) expansion.push_back(identifier);
  };
  for (const Identifier& root : roots) {
    expand(root);
    // Asked even when the root itself was chased before; expand then filters each returned name by
    // itself.
    for (const Identifier& returned : memoReturns(path, program, root, returnType)) expand(returned);
  }
  std::vector<IdentifierUsageInfo> out;
  for (const Identifier& identifier : expansion) {
    auto references = memoReferences(path, program, identifier);
    out.insert(out.end(), references.begin(), references.end());
  }
  // A second pass, so that all references within the file come before what the exports lead to.
  // Each identifier goes out with its own type, which for a returned one may differ from the
  // root's.
  for (const Identifier& identifier : expansion) {
    auto exported = processExports(program, identifier, manager, store, identifier.type());
    out.insert(out.end(), exported.begin(), exported.end());
  }
  return out;
}

// Returned values.

std::string JS::returnedExpressionText(Ctx* node) {
  // A bare return gives the empty text, and so does an arrow function with a block body.
  if (auto* returned = as<JsParser::ReturnStatementContext>(node)) {
    return returned->expressionSequence() ? text(returned->expressionSequence()) : std::string();
  }
  if (auto* arrow = as<JsParser::ArrowFunctionContext>(node)) {
    auto* body = arrow->arrowFunctionBody();
    return body && body->singleExpression() ? text(body->singleExpression()) : std::string();
  }
  return text(node);
}

// Finds the functions whose returned expression mentions the seed, then takes each function's name
// as the next seed. The visited set is shared by the whole recursion, and so ends it for functions
// that return each other.
std::vector<Identifier> JS::processReturns(const Node& program, const Identifier& seed, const Text& typeArgument,
                                           std::set<const Ctx*>& visited) {
  std::vector<Identifier> out;
  if (!seed.identifier()) return out;
  std::vector<Ctx*> spelled;
  for (const Node& node : findAll(program, seed)) spelled.push_back(node.get());
  for (Ctx* node : breadthFirst(program.get())) {
    if (!isReturningNode(node)) continue;
    if (spelledUnder(spelled, node).empty()) continue;
    // Returning the seed itself passes on its type; anything built from it gets typeArgument. With
    // seed x, return x keeps x's type, while return x.y() does not.
    const Text type = returnedExpressionText(node) == *seed.identifier() ? seed.type() : typeArgument;
    // The search starts above the node. An arrow function with an expression body is itself the
    // returning node, and the function expression around it is what is found.
    Ctx* function = findParent(node, [](Ctx* n) {
      return is<JsParser::FunctionDeclarationContext>(n) || is<JsParser::FunctionExpressionContext>(n);
    });
    if (!function || visited.count(function)) continue;
    // Marked at the first return that mentions the seed, so that one settles the type and the
    // function's later returns are passed over.
    visited.insert(function);
    Ctx* own = function;
    if (auto* expression = as<JsParser::FunctionExpressionContext>(function)) {
      own = expression->anoymousFunction();
      if (!own) continue;
    }
    std::vector<Identifier> produced;
    if (auto* declared = as<JsParser::FunctionDeclarationContext>(own)) {
      if (declared->Identifier()) {
        produced.emplace_back(seed.sourceFile(), type, Text(declared->Identifier()->getText()), nodeIn(program, own));
      }
    } else if (is<JsParser::AnoymousFunctionDeclContext>(own) || is<JsParser::ArrowFunctionContext>(own)) {
      // A function without a name of its own goes by what it is assigned to. The type is taken
      // from here and not from the result, so an absent type stays absent instead of becoming the
      // empty text.
      if (auto named = getAssignedObjectName(seed.sourceFile().value_or(""), nodeIn(program, own), type.value_or(""))) {
        produced.emplace_back(named->sourceFile(), type, named->identifier(), named->definition());
      }
    }
    for (const Identifier& identifier : produced) {
      out.push_back(identifier);
      // Callers follow depth first. If a returns x and b returns a(), seed x yields a with x's
      // type, then b with typeArgument, since a() is not spelled a.
      auto deeper = processReturns(program, identifier, typeArgument, visited);
      out.insert(out.end(), deeper.begin(), deeper.end());
    }
  }
  return out;
}

}  // namespace tolvane::check::extractors::javascript
