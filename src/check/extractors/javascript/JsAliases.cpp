// Aliases, object literals, and the parameters that calls and callbacks bind.
#include <deque>

#include "check/extractors/javascript/JsState.h"
#include "check/extractors/javascript/JsTree.h"

namespace tolvane::check::extractors::javascript {

using namespace tree;
using JS = JavaScriptExtractor;

namespace {

// The callback of a "then" call is its first argument, of a "connect" call its last; the
// value is the parameter at the given position.
const std::map<std::string, std::size_t>& resultCallbacks() {
  // Positions count from zero: in x.then(r => ...) the parameter r stands for x, and in
  // x.connect((err, c) => ...) it is the second parameter, c.
  static const std::map<std::string, std::size_t> table = {{"then", 0}, {"connect", 1}};
  return table;
}

// The receiver is written only when the answer is true, so callers set it to null first and read
// it only after a match.
bool isConnectCall(Ctx* node, Ctx*& receiver) {
  auto* call = as<JsParser::ArgumentsExpressionContext>(node);
  if (!call) return false;
  auto* member = as<JsParser::MemberDotExpressionContext>(call->singleExpression());
  if (!member || !member->identifierName() || !textIs(member->identifierName(), "connect")) return false;
  receiver = member->singleExpression();
  return true;
}

}  // namespace

// The order list takes a name once, at its first site, so the names can be walked in the order
// they were met. Repeated sites under one name are all kept; extractAliases drops the equal ones
// when it reads them.
void JS::AliasSiteMap::add(const std::string& name, AliasSite site) {
  auto it = sites.find(name);
  if (it == sites.end()) {
    order.push_back(name);
    it = sites.emplace(name, std::vector<AliasSite>()).first;
  }
  it->second.push_back(std::move(site));
}

// A name without sites gives null. Otherwise the pointer leads into the map's own list, so it must
// not outlive the map.
const std::vector<JS::AliasSite>* JS::AliasSiteMap::find(const std::string& name) const {
  auto it = sites.find(name);
  return it == sites.end() ? nullptr : &it->second;
}

// Call sites and callbacks.

Ctx* JS::unwrapAwaitAndParens(Ctx* expression) {
  // Wrappers are peeled off one at a time in either order, so (await (x)) ends at x. Null comes
  // back as null.
  while (expression) {
    if (auto* awaited = as<JsParser::AwaitExpressionContext>(expression)) {
      expression = awaited->singleExpression();
    } else if (auto* parens = as<JsParser::ParenthesizedExpressionContext>(expression)) {
      auto* sequence = parens->expressionSequence();
      // A sequence such as (a, b) has no single inner expression to go on with, so the parentheses
      // themselves are the result.
      if (!sequence || sequence->singleExpression().size() != 1) return expression;
      expression = sequence->singleExpression(0);
    } else {
      return expression;
    }
  }
  return nullptr;
}

Ctx* JS::functionOfExpression(Ctx* expression) {
  auto* function = as<JsParser::FunctionExpressionContext>(unwrapAwaitAndParens(expression));
  if (!function) return nullptr;
  auto* anonymous = function->anoymousFunction();
  if (!anonymous) return nullptr;
  // A function written with the function declaration syntax sits in one more wrapper. It is taken
  // out because paramSlots recognises the declaration node, not the wrapper.
  if (auto* declared = as<JsParser::FunctionDeclContext>(anonymous)) return declared->functionDeclaration();
  return anonymous;
}

// Only a function written in place counts. A callback passed by name, as in x.then(handler), gives
// null and so binds nothing.
Ctx* JS::functionOf(Ctx* node) {
  auto* argument = as<JsParser::ArgumentContext>(node);
  if (!argument || !argument->singleExpression()) return nullptr;
  return functionOfExpression(argument->singleExpression());
}

// The index of a slot is the position of the parameter, which lets addCallSites pair arguments
// with parameters by number. A node that is none of the four function forms gives an empty list.
JS::ParamSlots JS::paramSlots(const Node& owner, Ctx* function) {
  ParamSlots slots;
  JsParser::FormalParameterListContext* parameters = nullptr;
  if (auto* declared = as<JsParser::FunctionDeclarationContext>(function)) {
    parameters = declared->formalParameterList();
  } else if (auto* anonymous = as<JsParser::AnoymousFunctionDeclContext>(function)) {
    parameters = anonymous->formalParameterList();
  } else if (auto* method = as<JsParser::MethodDefinitionContext>(function)) {
    parameters = method->formalParameterList();
  } else if (auto* arrow = as<JsParser::ArrowFunctionContext>(function)) {
    auto* arrowParameters = arrow->arrowFunctionParameters();
    if (!arrowParameters) return slots;
    // An arrow function with one bare parameter, x => ..., has no parameter list, so its single
    // slot is made here and bound to the parameters node.
    if (arrowParameters->Identifier()) {
      slots.push_back(ParamSlot{arrowParameters->Identifier()->getText(), nodeIn(owner, arrowParameters)});
      return slots;
    }
    parameters = arrowParameters->formalParameterList();
  } else {
    return slots;
  }
  if (!parameters) return slots;
  for (auto* parameter : parameters->formalParameterArg()) {
    auto* target = parameter->assignable();
    if (target && target->Identifier()) {
      slots.push_back(ParamSlot{target->Identifier()->getText(), nodeIn(owner, parameter)});
    } else {
      // A parameter that is not a plain name still takes up its place. For function f({a}, b) the
      // slots are empty and b, so the second argument still meets b; leaving the first out would
      // shift it.
      slots.push_back(std::nullopt);
    }
  }
  return slots;
}

// A class that declares no constructor of its own gives null, and addCallSites then binds nothing
// for its new expressions.
Ctx* JS::constructorOf(Ctx* node) {
  auto* declaration = as<JsParser::ClassDeclarationContext>(node);
  if (!declaration || !declaration->classTail()) return nullptr;
  for (auto* element : declaration->classTail()->classElement()) {
    auto* method = element->methodDefinition();
    if (method && method->propertyName() && textIs(method->propertyName(), "constructor")) return method;
  }
  return nullptr;
}

// Names are the only key, so same-named functions and classes from different scopes share one
// list. Telling them apart is left to addCallSites, which compares scopes.
JS::Callables JS::callablesOf(const Node& program) {
  Callables table;
  forEachBreadthFirst(program.get(), [&](Ctx* node) {
    if (auto* function = as<JsParser::FunctionDeclarationContext>(node)) {
      if (function->Identifier()) table[function->Identifier()->getText()].push_back(nodeIn(program, node));
    } else if (auto* declaredClass = as<JsParser::ClassDeclarationContext>(node)) {
      if (declaredClass->Identifier()) table[declaredClass->Identifier()->getText()].push_back(nodeIn(program, node));
    } else if (auto* declaration = as<JsParser::VariableDeclarationContext>(node)) {
      auto* target = declaration->assignable();
      if (!target || !target->Identifier() || !declaration->singleExpression()) return;
      // The function itself is stored, not the declaration of the variable, since paramSlots can
      // read parameters only from a function node.
      if (Ctx* function = functionOfExpression(declaration->singleExpression())) {
        table[target->Identifier()->getText()].push_back(nodeIn(program, function));
      }
    }
  });
  return table;
}

// Gives the name whose value a callback will receive. A receiver that comes down to neither a
// name, a member access nor a new expression, such as the plain call open(), has none, and no site
// is recorded for it.
Text JS::receiverName(Ctx* receiver, bool underNew) {
  Ctx* expression = unwrapAwaitAndParens(receiver);
  Ctx* connected = nullptr;
  // One connect call is looked through, so in x.connect(a).then(cb) the parameter of cb is tied to
  // x.
  if (isConnectCall(expression, connected)) expression = unwrapAwaitAndParens(connected);
  // In new Foo(a).then(cb) the new expression can enclose the whole chain, which leaves Foo(a) as
  // the receiver, looking like an ordinary call. The flag tells the two apart, and the name is
  // then Foo.
  if (underNew) {
    if (auto* call = as<JsParser::ArgumentsExpressionContext>(expression)) {
      if (is<JsParser::IdentifierExpressionContext>(call->singleExpression())) return text(call->singleExpression());
    }
  }
  if (auto* created = as<JsParser::NewExpressionContext>(expression)) {
    auto* operand = created->singleExpression();
    // With arguments the operand is a call, so new Foo(a) and new Foo both give Foo.
    if (auto* call = as<JsParser::ArgumentsExpressionContext>(operand)) return text(call->singleExpression());
    return text(operand);
  }
  if (is<JsParser::IdentifierExpressionContext>(expression) || is<JsParser::MemberDotExpressionContext>(expression)) {
    return text(expression);
  }
  return std::nullopt;
}

// Records which parameters take on a value at one call. A then or connect call ties the receiver
// to a parameter of its callback; any other call by plain name ties each argument to the parameter
// at the same position in the functions or constructors of that name.
void JS::addCallSites(const std::string& path, const Node& program, Ctx* callee, Ctx* argumentsNode,
                      const Callables& callables, AliasSiteMap& map, bool constructor) {
  auto* arguments = as<JsParser::ArgumentsContext>(argumentsNode);
  if (!arguments || !callee) return;
  std::vector<JsParser::ArgumentContext*> list = arguments->argument();
  auto* member = as<JsParser::MemberDotExpressionContext>(callee);
  if (!constructor && member && member->identifierName()) {
    const std::string property = text(member->identifierName());
    auto callback = resultCallbacks().find(property);
    if (callback != resultCallbacks().end() && !list.empty()) {
      // For c.connect(url, cb) the callback is cb, the last argument. For p.then(ok, failed) only
      // ok is looked at.
      Ctx* function = functionOf(property == "then" ? list.front() : list.back());
      const bool underNew = callee->parent && is<JsParser::NewExpressionContext>(callee->parent->parent);
      Text receiver = receiverName(member->singleExpression(), underNew);
      if (function && receiver) {
        ParamSlots slots = paramSlots(program, function);
        // A callback may declare too few parameters: c.connect(err => ...) has no slot 1, so
        // nothing is recorded.
        if (callback->second < slots.size() && slots[callback->second]) {
          const ParamSlot& slot = *slots[callback->second];
          // The receiver expression is kept as the place of the value, because extractAliases
          // resolves the name's scope from there.
          map.add(*receiver, AliasSite{slot.name, slot.binding, nodeIn(program, member->singleExpression())});
        }
      }
      return;
    }
  }
  if (!is<JsParser::IdentifierExpressionContext>(callee)) return;
  const std::string name = text(callee);
  auto found = callables.find(name);
  if (found == callables.end()) return;
  // The name is resolved once from the call and once from each candidate's surroundings. Equal
  // scopes mean that both speak of the same declaration, so a same-named function nested elsewhere
  // gets no bindings from this call.
  Ctx* scope = resolveScope(path, program, callee, name);
  for (const Node& callable : found->second) {
    const bool isClass = is<JsParser::ClassDeclarationContext>(callable.get());
    // Classes are matched only by new expressions and functions only by plain calls.
    if (isClass != constructor) continue;
    // Resolution starts at the parent, outside the callable, so that a parameter or local with the
    // callable's own name cannot change the result.
    auto* parent = dynamic_cast<Ctx*>(callable->parent);
    if (!parent || resolveScope(path, program, parent, name) != scope) continue;
    Ctx* target = isClass ? constructorOf(callable.get()) : callable.get();
    if (!target) continue;
    ParamSlots slots = paramSlots(program, target);
    // Pairing stops at the shorter list. For function f(x, y), the call f(a, b.c, 1) records a to
    // x and b.c to y, and the third argument is dropped.
    for (std::size_t i = 0; i < list.size() && i < slots.size(); ++i) {
      Text argumentName;
      if (list[i]->Identifier()) {
        argumentName = list[i]->Identifier()->getText();
      } else if (list[i]->singleExpression()) {
        argumentName = aliasedName(list[i]->singleExpression());
      }
      if (argumentName && slots[i]) map.add(*argumentName, AliasSite{slots[i]->name, slots[i]->binding, nodeIn(program, list[i])});
    }
  }
}

// Aliases.

Text JS::aliasedName(Ctx* expression) {
  // Only a name or a member access can be aliased, after await, parentheses and one connect call
  // are removed: const d = await c.connect() makes d an alias of c. Literals and other calls give
  // nothing.
  Ctx* value = unwrapAwaitAndParens(expression);
  Ctx* connected = nullptr;
  if (isConnectCall(value, connected)) value = unwrapAwaitAndParens(connected);
  if (is<JsParser::IdentifierExpressionContext>(value) || is<JsParser::MemberDotExpressionContext>(value)) {
    return text(value);
  }
  return std::nullopt;
}

const JS::AliasSiteMap& JS::aliasSitesOf(const std::string& path, const Node& program) {
  {
    // This reference ends with the block, and the index is fetched again once the map is built, so
    // none is held across the resolveScope calls made for the same file.
    FileIndex& index = fileIndex(path, program);
    if (index.aliasSites) return *index.aliasSites;
  }
  AliasSiteMap map;
  const Callables callables = callablesOf(program);
  forEachBreadthFirst(program.get(), [&](Ctx* node) {
    if (auto* declaration = as<JsParser::VariableDeclarationContext>(node)) {
      auto* target = declaration->assignable();
      if (!declaration->singleExpression() || !target || !target->Identifier()) return;
      if (Text value = aliasedName(declaration->singleExpression())) {
        // The key is the value's spelling and the site holds the new name: const b = a is filed
        // under a with target b.
        map.add(*value, AliasSite{target->Identifier()->getText(), nodeIn(program, node),
                                  nodeIn(program, declaration->singleExpression())});
      }
    } else if (auto* assignment = as<JsParser::AssignmentExpressionContext>(node)) {
      auto* left = assignment->singleExpression(0);
      auto* right = assignment->singleExpression(1);
      // Targets such as list[0] are skipped, as they have no name or member spelling to follow
      // further.
      if (!right || !(is<JsParser::IdentifierExpressionContext>(left) || is<JsParser::MemberDotExpressionContext>(left))) {
        return;
      }
      if (Text value = aliasedName(right)) {
        map.add(*value, AliasSite{text(left), nodeIn(program, node), nodeIn(program, right)});
      }
    } else if (auto* call = as<JsParser::ArgumentsExpressionContext>(node)) {
      // A call directly under new is a constructor call, taken up in the branch for new
      // expressions. A member callee is let through, since new Foo(a).then(cb) may have this shape
      // and its callback must still be bound.
      if (is<JsParser::NewExpressionContext>(call->parent) &&
          !is<JsParser::MemberDotExpressionContext>(call->singleExpression())) {
        return;
      }
      addCallSites(path, program, call->singleExpression(), call->arguments(), callables, map, false);
    } else if (auto* created = as<JsParser::NewExpressionContext>(node)) {
      if (auto* call = as<JsParser::ArgumentsExpressionContext>(created->singleExpression())) {
        addCallSites(path, program, call->singleExpression(), call->arguments(), callables, map, true);
      }
    }
  });
  FileIndex& index = fileIndex(path, program);
  index.aliasSites = std::move(map);
  return *index.aliasSites;
}

// Follows aliases of aliases breadth first: with const b = a and const c = b, the seed a gives b
// and then c. Each alias keeps the seed's type, and the seed itself is not in the result.
std::vector<Identifier> JS::extractAliases(const std::string& path, const Node& program, const Identifier& seed) {
  const AliasSiteMap& map = aliasSitesOf(path, program);
  std::vector<Identifier> aliases;
  std::deque<Identifier> queue{seed};
  while (!queue.empty()) {
    Identifier current = queue.front();
    queue.pop_front();
    if (!current.identifier()) continue;
    Ctx* scope = seedScope(Text(path), program, current);
    const std::string root = rootName(*current.identifier());
    const std::vector<AliasSite>* sites = map.find(*current.identifier());
    if (!sites) continue;
    for (const AliasSite& site : *sites) {
      // A site counts only if the name means the same variable there, which keeps out a shadowing
      // one in an inner scope. Where no scope is known for the current identifier, each site with
      // its spelling is taken.
      if (scope && resolveScope(path, program, site.valueAt.get(), root) != scope) continue;
      Identifier alias(Text(path), current.type(), Text(site.target), site.binding);
      // An identifier equal to the seed or to one already listed is not queued again, so cycles
      // such as a = b; b = a come to an end.
      if (alias == seed) continue;
      bool seen = false;
      for (const auto& present : aliases) seen = seen || present == alias;
      if (seen) continue;
      aliases.push_back(alias);
      queue.push_back(alias);
    }
  }
  return aliases;
}

// Object literals.

std::vector<Identifier> JS::extractObjects(const std::string& path, const Node& program, const Identifier& seed,
                                           const std::string&, const std::string& fullName) {
  // Results are not made unique: for x = foo.a().b() both calls hold foo in their callee, so x can
  // come out twice.
  std::vector<Identifier> out;
  auto named = [&](Ctx* start) {
    if (auto object = getAssignedObjectName(path, nodeIn(program, start), fullName)) out.push_back(*object);
  };
  const bool hasName = seed.identifier().has_value();
  const std::string name = seed.identifier().value_or("");
  // The seed's spellings in its scope, once for the file: callees are looked through by range.
  std::vector<Ctx*> spelled;
  for (const Node& node : findAll(program, seed)) spelled.push_back(node.get());
  forEachBreadthFirst(program.get(), [&](Ctx* node) {
    if (auto* created = as<JsParser::NewExpressionContext>(node)) {
      auto* call = as<JsParser::ArgumentsExpressionContext>(created->singleExpression());
      if (hasName && call && textIs(call->singleExpression(), name)) named(node);
      return;
    }
    if (is<JsParser::ObjectLiteralContext>(node)) {
      // Literals are collected for the type "object" alone, whatever the seed's name is.
      if (fullName == "object") named(node);
      return;
    }
    if (auto* call = as<JsParser::ArgumentsExpressionContext>(node)) {
      // The call inside a new expression was already weighed at the new node above.
      if (is<JsParser::NewExpressionContext>(call->parent) || !hasName) return;
      for (Ctx* found : spelledUnder(spelled, call->singleExpression())) named(found);
      return;
    }
    if (auto* assignment = as<JsParser::AssignmentExpressionContext>(node)) {
      // The whole right side must be the name, so x = foo.bar does not match the seed foo. The
      // search for a target begins above this node: y = x = foo yields y here, while x is found by
      // extractAliases.
      if (hasName && textIs(assignment->singleExpression(1), name)) {
        out.push_back(seed);
        named(node);
      }
      return;
    }
    if (auto* declaration = as<JsParser::VariableDeclarationContext>(node)) {
      if (hasName && declaration->singleExpression() && textIs(declaration->singleExpression(), name)) {
        out.push_back(seed);
        named(node);
      }
    }
  });
  return out;
}

// Climbs from the start to the nearest enclosing assignment or declaration and names the object
// after its target. Nested literals share that name: in x = {tls: {v: 1}} both literals are called
// x.
std::optional<Identifier> JS::getAssignedObjectName(const std::string& path, const Node& start,
                                                    const std::string& fullName) {
  const bool objects = fullName == "object";
  Ctx* found = nullptr;
  for (antlr4::tree::ParseTree* current = start->parent; current; current = current->parent) {
    // A literal passed to a call is not the value of the variable: in x = f({a: 1}) the climb
    // stops at the arguments, and the literal stays nameless instead of becoming x.
    if (objects && is<JsParser::ArgumentsContext>(current)) break;
    if (is<JsParser::AssignmentExpressionContext>(current) || is<JsParser::VariableDeclarationContext>(current)) {
      found = dynamic_cast<Ctx*>(current);
      break;
    }
  }
  const Text file(path);
  if (auto* assignment = as<JsParser::AssignmentExpressionContext>(found)) {
    auto* left = assignment->singleExpression(0);
    if (is<JsParser::IdentifierExpressionContext>(left)) return Identifier(file, Text(fullName), Text(text(left)), start);
    // For a member target the definition is the whole assignment, whereas for a plain name it is
    // the start node.
    if (is<JsParser::MemberDotExpressionContext>(left)) {
      return Identifier(file, Text(fullName), Text(text(left)), nodeIn(start, assignment));
    }
    found = nullptr;
  } else if (auto* declaration = as<JsParser::VariableDeclarationContext>(found)) {
    auto* target = declaration->assignable();
    if (target && target->Identifier()) {
      return Identifier(file, Text(fullName), Text(target->Identifier()->getText()), nodeIn(start, declaration));
    }
    // A declaration without a plain name, such as a destructuring one, ends the search with no
    // result, even for a literal.
    return std::nullopt;
  }
  if (!objects || !is<JsParser::ObjectLiteralContext>(start.get())) return std::nullopt;
  Ctx* definition = start.get();
  // A nameless literal that is the value of a property is defined by that property, so in f({tls:
  // {v: 1}}) the inner literal's definition is tls: {v: 1} and the outer one's is the literal
  // itself.
  if (auto* wrapper = as<JsParser::ObjectLiteralExpressionContext>(start->parent)) {
    if (auto* property = as<JsParser::PropertyExpressionAssignmentContext>(wrapper->parent)) definition = property;
  }
  return Identifier(file, Text(fullName), std::nullopt, nodeIn(start, definition));
}

}  // namespace tolvane::check::extractors::javascript
