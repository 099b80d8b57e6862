// The tree shapes that the Java usage extractor reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JavaGrammarSupport.h"

namespace tolvane::check::antlr::java::test {
namespace {

using JP = JavaParser;

// Syntax errors are recorded with EXPECT, so a bad sample fails the test but the tree still goes
// back to the caller. ASSERT would not compile here, because it needs a function that returns
// void. Samples that are meant to be wrong go through parseUnit directly.
Parse clean(const std::string& text) {
  Parse parse = parseUnit(text);
  EXPECT_TRUE(parse.errors().empty()) << text << "\n" << ::testing::PrintToString(parse.errors());
  return parse;
}

// A rule started on its own may stop after a valid prefix without reporting anything. The
// consumedAll check therefore matters as much as the error check: without it a sample of which
// only the first half was read could pass.
Parse expression(const std::string& text) {
  Parse parse = parseWith(text, [](JP& p) { return p.expression(); });
  EXPECT_TRUE(parse.errors().empty()) << text << "\n" << ::testing::PrintToString(parse.errors());
  EXPECT_TRUE(parse.consumedAll()) << text;
  return parse;
}

// Gives null both for a null node and for a node of another context type. The labelled
// alternatives of the expression rule are separate classes, so this cast is how the tests ask
// which alternative was chosen.
template <class T>
T* as(antlr4::tree::ParseTree* node) {
  return dynamic_cast<T*>(node);
}

// The fourth import has spaces and a comment inside its name and must still read as "a.b", so
// names can be compared without cleaning them first.
TEST(JavaTree, ImportsGiveNameStaticAndOnDemand) {
  Parse parse = clean("import p.q.*;\nimport static p.Q.max;\nimport static p.Q.*;\nimport a . /* x */ b;\nclass A {}");
  auto* unit = as<JP::CompilationUnitContext>(parse.root);
  ASSERT_NE(unit, nullptr);
  auto imports = unit->importDeclaration();
  // Has to stop the test on a mismatch, since the loop below uses the same index for the imports
  // and for the four expected rows.
  ASSERT_EQ(imports.size(), 4u);
  struct Expected {
    std::string name;
    bool isStatic, onDemand;
  };
  std::vector<Expected> expected{{"p.q", false, true}, {"p.Q.max", true, false}, {"p.Q", true, true}, {"a.b", false, false}};
  for (std::size_t i = 0; i < imports.size(); ++i) {
    EXPECT_EQ(text(imports[i]->qualifiedName()), expected[i].name);
    // The star and the static keyword are independent of each other and of the name: "import
    // static p.Q.*" sets both flags and its name is "p.Q", without the star.
    EXPECT_EQ(imports[i]->STATIC() != nullptr, expected[i].isStatic) << i;
    EXPECT_EQ(imports[i]->MUL() != nullptr, expected[i].onDemand) << i;
  }
  // The end of file is a child of the root too, so code that walks the children meets a terminal
  // with the text "<EOF>" after the last declaration.
  EXPECT_EQ(unit->children.back()->getText(), "<EOF>");
  EXPECT_EQ(unit->parent, nullptr);
  // ANTLR marks a context that no other rule invoked with -1, which is the largest value once held
  // in a size_t.
  EXPECT_EQ(unit->invokingState, static_cast<size_t>(-1));
}

TEST(JavaTree, ModuleFileKeepsItsImportsUnderTheModularUnit) {
  Parse parse = clean("import a.B; module m { requires transitive; requires static transitive c; }");
  auto* unit = as<JP::CompilationUnitContext>(parse.root);
  // Once the file declares a module, the import hangs one level deeper, under the modular unit. A
  // reader that asks only the compilation unit for its imports gets an empty list here, not an
  // error.
  EXPECT_TRUE(unit->importDeclaration().empty());
  ASSERT_NE(unit->modularCompulationUnit(), nullptr);
  EXPECT_EQ(unit->modularCompulationUnit()->importDeclaration().size(), 1u);
  auto directives = all<JP::ModuleDirectiveContext>(parse.root);
  ASSERT_EQ(directives.size(), 2u);
  // In "requires transitive;" nothing follows the word, so it is the module's name and there is no
  // modifier. In the second directive the name is c, and static and transitive both count as
  // modifiers.
  EXPECT_TRUE(directives[0]->requiresModifier().empty());
  EXPECT_EQ(text(directives[0]->qualifiedName(0)), "transitive");
  EXPECT_EQ(directives[1]->requiresModifier().size(), 2u);
}

TEST(JavaTree, EmptyFileIsOnlyEndOfFile) {
  // The loop variable hides the text() helper inside this body, which is why the node is read with
  // getText().
  for (std::string text : {"", "\n", "  // c\n/* d */\n"}) {
    Parse parse = clean(text);
    ASSERT_EQ(parse.root->children.size(), 1u) << text;
    EXPECT_EQ(parse.root->children[0]->getText(), "<EOF>");
  }
}

TEST(JavaTree, MemberModifiersWrapKeywordsAndAnnotations) {
  Parse parse = clean("class A { private int x; transient int y; @Nullable String name() { return n; } "
                      "private static final int MAX = 10, MIN = 0; }");
  auto members = as<JP::ClassDeclarationContext>(first<JP::ClassDeclarationContext>(parse.root))
                     ->classBody()
                     ->classBodyDeclaration();
  ASSERT_EQ(members.size(), 4u);

  // Private sits one level down, inside classOrInterfaceModifier, while transient below is a
  // direct child of the modifier. A reader has to look at both levels to see every keyword.
  auto privateModifier = members[0]->modifier();
  ASSERT_EQ(privateModifier.size(), 1u);
  ASSERT_NE(privateModifier[0]->classOrInterfaceModifier(), nullptr);
  EXPECT_NE(privateModifier[0]->classOrInterfaceModifier()->PRIVATE(), nullptr);

  auto transientModifier = members[1]->modifier();
  ASSERT_EQ(transientModifier.size(), 1u);
  EXPECT_EQ(transientModifier[0]->classOrInterfaceModifier(), nullptr);
  EXPECT_NE(transientModifier[0]->TRANSIENT(), nullptr);

  // The annotation goes to the member's modifiers, not to the result type.
  ASSERT_EQ(members[2]->modifier().size(), 1u);
  EXPECT_NE(members[2]->modifier(0)->classOrInterfaceModifier()->annotation(), nullptr);
  auto* method = members[2]->memberDeclaration()->methodDeclaration();
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(text(method->typeTypeOrVoid()->typeType()), "String");
  EXPECT_EQ(text(method->identifier()), "name");
  EXPECT_NE(method->methodBody()->block(), nullptr);

  // The modifiers belong to the member as a whole: private, static and final are listed once and
  // hold for both MAX and MIN, which are two declarators of a single field declaration.
  EXPECT_EQ(members[3]->modifier().size(), 3u);
  auto* field = members[3]->memberDeclaration()->fieldDeclaration();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->variableDeclarators()->variableDeclarator().size(), 2u);
}

TEST(JavaTree, FieldTypesSpanTheTypeAlone) {
  struct Case {
    std::string member, type;
  };
  // Annotations before the member and brackets after the variable name stay outside the type, so
  // "String a[];" gives plain "String" and the type text alone does not show that a is an array.
  // Annotations within the type do stay in.
  for (const Case& c : std::vector<Case>{{"@Nullable String s;", "String"},
                                         {"String a[];", "String"},
                                         {"p.Map<String, Integer> m;", "p.Map<String,Integer>"},
                                         {"int [] [] g;", "int[][]"},
                                         {"List<@NonNull String @A []> l;", "List<@NonNullString@A[]>"},
                                         {"Map.Entry<K, V> e;", "Map.Entry<K,V>"},
                                         {"record.Foo x;", "record.Foo"}}) {
    Parse parse = clean("class A { " + c.member + " }");
    auto* field = first<JP::FieldDeclarationContext>(parse.root);
    ASSERT_NE(field, nullptr) << c.member;
    // The text is joined without the blanks of the source, so words can run together, as in
    // "@NonNullString". Compare it with a string written the same way.
    EXPECT_EQ(text(field->typeType()), c.type) << c.member;
  }
}

TEST(JavaTree, ClassTypeSegments) {
  Parse parse = clean("class A { p.q.Map.Entry<K, V> a; p.q.Map<K, V>.Entry b; Outer<String>.Inner<Integer> c; "
                      "p.q.@A Name d; }");
  auto fields = all<JP::FieldDeclarationContext>(parse.root);
  ASSERT_EQ(fields.size(), 4u);
  auto classType = [&](std::size_t i) { return fields[i]->typeType()->classOrInterfaceType()->classType(); };

  // Syntax alone cannot tell a package from an outer class. With no type arguments before the last
  // dot, everything in front of Entry counts as package name, including Map.
  EXPECT_EQ(text(classType(0)->packageName()), "p.q.Map");
  ASSERT_EQ(classType(0)->typeIdentifier().size(), 1u);
  EXPECT_EQ(text(classType(0)->typeIdentifier(0)), "Entry");
  EXPECT_EQ(classType(0)->typeArguments().size(), 1u);

  // Here the arguments after Map end the package part: "p.q" remains the package, and Map and
  // Entry become two type identifiers. The same nested class thus gives two shapes, depending on
  // where its arguments are written.
  EXPECT_EQ(text(classType(1)->packageName()), "p.q");
  ASSERT_EQ(classType(1)->typeIdentifier().size(), 2u);
  EXPECT_EQ(text(classType(1)->typeIdentifier(0)), "Map");
  EXPECT_EQ(text(classType(1)->typeIdentifier(1)), "Entry");

  // Without a dotted prefix the package node is null, not empty, so it must be tested before its
  // text is taken.
  EXPECT_EQ(classType(2)->packageName(), nullptr);
  EXPECT_EQ(classType(2)->typeIdentifier().size(), 2u);
  EXPECT_EQ(classType(2)->typeArguments().size(), 2u);

  EXPECT_EQ(text(classType(3)->packageName()), "p.q");
  EXPECT_EQ(classType(3)->annotation().size(), 1u);
}

TEST(JavaTree, LocalDeclarationsAndVar) {
  Parse parse = clean("class A { void m() { var conn = ds.getConnection(); List<String> names = new ArrayList<>(); "
                      "a<b> c; int x = 1; x++; } }");
  auto locals = all<JP::LocalVariableDeclarationContext>(parse.root);
  ASSERT_EQ(locals.size(), 4u);
  // A var declaration has neither a type nor a declarator list. Its name and initializer are
  // direct children of the declaration, whereas a typed one keeps both inside variableDeclarators,
  // so a reader needs a branch for each.
  EXPECT_EQ(locals[0]->typeType(), nullptr);
  EXPECT_EQ(locals[0]->variableDeclarators(), nullptr);
  EXPECT_EQ(text(locals[0]->identifier()), "conn");
  EXPECT_EQ(text(locals[0]->expression()), "ds.getConnection()");

  EXPECT_EQ(text(locals[1]->typeType()), "List<String>");
  EXPECT_EQ(locals[1]->expression(), nullptr);
  auto* declarator = locals[1]->variableDeclarators()->variableDeclarator(0);
  EXPECT_EQ(text(declarator->variableDeclaratorId()->identifier()), "names");
  EXPECT_NE(declarator->variableInitializer()->expression(), nullptr);
  // The tokens "a<b>" could also begin a comparison; the name c after them makes this a
  // declaration.
  EXPECT_EQ(text(locals[2]->typeType()), "a<b>");

  auto* block = first<JP::MethodBodyContext>(parse.root)->block();
  auto statements = block->blockStatement();
  // Four declarations and the expression x++ make five block statements. Only those that are not
  // declarations are reached through statement().
  ASSERT_EQ(statements.size(), 5u);
  ASSERT_NE(statements[4]->statement(), nullptr);
  EXPECT_EQ(text(statements[4]->statement()->statementExpression), "x++");
}

TEST(JavaTree, CallChainsNestLeftToRight) {
  // The last call in the source is the root. From "a.b().c()" the way down goes c, then b, then
  // the receiver a, so collecting the calls in source order means reading the chain from the
  // bottom up.
  Parse parse = expression("a.b().c()");
  auto* outer = as<JP::MemberReferenceExpressionContext>(parse.root);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(text(outer->methodCall()->identifier()), "c");
  EXPECT_EQ(outer->identifier(), nullptr);
  auto* inner = as<JP::MemberReferenceExpressionContext>(outer->expression());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(text(inner->methodCall()->identifier()), "b");
  auto* receiver = as<JP::PrimaryExpressionContext>(inner->expression());
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(text(receiver->primary()->identifier()), "a");
  // The labelled alternatives are different classes but share one rule index, so the index tells
  // that a node is an expression and not which kind.
  EXPECT_EQ(outer->getRuleIndex(), static_cast<size_t>(JP::RuleExpression));
  // The start token is that of the whole chain, not of ".c()". A position taken from it points at
  // the receiver, even for the outermost call.
  EXPECT_EQ(outer->getStart()->getText(), "a");

  // A call without a receiver is an alternative of its own, so code looking only for member
  // references would pass over "foo()".
  Parse call = expression("foo()");
  ASSERT_NE(as<JP::MethodCallExpressionContext>(call.root), nullptr);

  // With explicit type arguments the method name moves into the invocation's suffix and
  // methodCall() is null. Both places must be read to find each call on a receiver.
  Parse generic = expression("a.<T>m()");
  auto* member = as<JP::MemberReferenceExpressionContext>(generic.root);
  ASSERT_NE(member->explicitGenericInvocation(), nullptr);
  EXPECT_EQ(text(member->explicitGenericInvocation()->explicitGenericInvocationSuffix()->identifier()), "m");
  EXPECT_EQ(member->methodCall(), nullptr);

  Parse created = expression("new Foo().bar()");
  auto* creation = as<JP::MemberReferenceExpressionContext>(created.root);
  EXPECT_NE(as<JP::ObjectCreationExpressionContext>(creation->expression()), nullptr);

  Parse thisCall = expression("this.foo()");
  auto* viaThis = as<JP::MemberReferenceExpressionContext>(thisCall.root);
  EXPECT_NE(as<JP::PrimaryExpressionContext>(viaThis->expression())->primary()->THIS(), nullptr);
}

TEST(JavaTree, OperatorsKeepPrecedenceAndAssociativity) {
  // Subtraction groups to the left: the first operand of the root is "a-b", so 9 - 3 - 2 would be
  // read as (9 - 3) - 2. Assignment below groups to the right, with "b=c" as the second operand.
  Parse minus = expression("a - b - c");
  auto* outer = as<JP::BinaryOperatorExpressionContext>(minus.root);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(text(outer->expression(0)), "a-b");

  Parse assign = expression("a = b = c");
  EXPECT_EQ(text(as<JP::BinaryOperatorExpressionContext>(assign.root)->expression(1)), "b=c");

  // The operands are numbered condition, then, else. The second ternary must be operand 2, the
  // else branch of the first.
  Parse ternary = expression("a ? b : c ? d : e");
  EXPECT_NE(as<JP::TernaryExpressionContext>(as<JP::TernaryExpressionContext>(ternary.root)->expression(2)), nullptr);

  // A right shift arrives as two separate GT tokens, because the same characters can also close
  // nested type arguments. The operator field bop is therefore null, and code that reads it has to
  // test for that first; ">>=" is one token and does set it.
  Parse shift = expression("x >> 2");
  auto* shifted = as<JP::BinaryOperatorExpressionContext>(shift.root);
  EXPECT_EQ(shifted->GT().size(), 2u);
  EXPECT_EQ(shifted->bop, nullptr);

  Parse shiftAssign = expression("x >>= 2");
  EXPECT_EQ(as<JP::BinaryOperatorExpressionContext>(shiftAssign.root)->bop->getType(), JP::RSHIFT_ASSIGN);

  // The postfix operator binds tighter than the sign, so the tree means -(x++) and the minus is
  // the outer node.
  Parse unary = expression("-x++");
  auto* prefix = as<JP::UnaryOperatorExpressionContext>(unary.root);
  ASSERT_NE(prefix, nullptr);
  EXPECT_NE(as<JP::PostIncrementDecrementOperatorExpressionContext>(prefix->expression()), nullptr);

  Parse cast = expression("(int) x + y");
  EXPECT_NE(as<JP::CastExpressionContext>(as<JP::BinaryOperatorExpressionContext>(cast.root)->expression(0)), nullptr);

  // "(a) - b" could also be a cast of -b to a type a. The tree takes it as a subtraction whose
  // left operand is the primary in parentheses.
  Parse paren = expression("(a) - b");
  EXPECT_NE(as<JP::PrimaryExpressionContext>(as<JP::BinaryOperatorExpressionContext>(paren.root)->expression(0)),
            nullptr);

  // The annotation hangs on the cast itself, which keeps the type text down to "String".
  Parse annotatedCast = expression("(@A String) x");
  auto* castNode = as<JP::CastExpressionContext>(annotatedCast.root);
  EXPECT_EQ(castNode->annotation().size(), 1u);
  EXPECT_EQ(text(castNode->typeType(0)), "String");
}

TEST(JavaTree, InstanceofBindsAPattern) {
  Parse parse = expression("o instanceof String s && s.isEmpty()");
  auto* both = as<JP::BinaryOperatorExpressionContext>(parse.root);
  ASSERT_NE(both, nullptr);
  auto* test = as<JP::InstanceOfOperatorExpressionContext>(both->expression(0));
  ASSERT_NE(test, nullptr);
  // The type has two possible homes: directly on the node for a plain test, or inside the pattern
  // when a variable is bound. With a pattern, typeType() on the node is null.
  EXPECT_EQ(test->typeType(), nullptr);
  ASSERT_NE(test->pattern(), nullptr);
  EXPECT_EQ(text(test->pattern()->typeType()), "String");
  EXPECT_EQ(text(test->pattern()->variableDeclarators()), "s");

  Parse plain = expression("x instanceof String");
  EXPECT_NE(as<JP::InstanceOfOperatorExpressionContext>(plain.root)->typeType(), nullptr);

  Parse modifier = expression("o instanceof final String s");
  EXPECT_EQ(as<JP::InstanceOfOperatorExpressionContext>(modifier.root)->pattern()->variableModifier().size(), 1u);
}

// Uses parseUnit, since clean() would fail on the very errors expected here. Two names in a row
// before the field name are not accepted as a nested type; that takes a dot.
TEST(JavaTree, OuterInnerIsNoLongerOneType) {
  Parse parse = parseUnit("class A { Outer Inner x; }");
  EXPECT_FALSE(parse.errors().empty());
}

TEST(JavaTree, MethodReferences) {
  // "String" is read as an ordinary expression, because nothing in the syntax says whether it
  // names a type or a variable. Only forms that cannot be an expression, such as "int[]", come as
  // a type.
  Parse byExpression = expression("String::valueOf");
  auto* reference = as<JP::MethodReferenceExpressionContext>(byExpression.root);
  ASSERT_NE(reference, nullptr);
  EXPECT_NE(as<JP::PrimaryExpressionContext>(reference->expression()), nullptr);

  Parse byType = expression("int[]::new");
  auto* arrayReference = as<JP::MethodReferenceExpressionContext>(byType.root);
  EXPECT_NE(arrayReference->typeType(), nullptr);
  EXPECT_NE(arrayReference->NEW(), nullptr);

  Parse byClass = expression("ArrayList::<String>new");
  auto* constructorReference = as<JP::MethodReferenceExpressionContext>(byClass.root);
  EXPECT_NE(constructorReference->classType(), nullptr);
  EXPECT_NE(constructorReference->typeArguments(), nullptr);
}

TEST(JavaTree, CreatedNamesReadAsWritten) {
  struct Case {
    std::string creation, name;
  };
  // The created name keeps its type arguments, even the empty "<>", but drops array brackets: "new
  // int[] {1, 2}" gives "int". Whether an array or an object is created has to be read from the
  // rest of the creator.
  for (const Case& c : std::vector<Case>{{"new a.b.Box<String>(n)", "a.b.Box<String>"},
                                         {"new ArrayList<>()", "ArrayList<>"},
                                         {"new int[] {1, 2}", "int"},
                                         {"new record()", "record"},
                                         {"new Outer<A>.Inner<B>[3]", "Outer<A>.Inner<B>"}}) {
    Parse parse = expression(c.creation);
    auto* creation = as<JP::ObjectCreationExpressionContext>(parse.root);
    ASSERT_NE(creation, nullptr) << c.creation;
    EXPECT_EQ(text(creation->creator()->createdName()), c.name);
  }
  Parse twoDims = expression("new int[2][3]");
  EXPECT_EQ(first<JP::ArrayCreatorRestContext>(twoDims.root)->expression().size(), 2u);
  Parse anonymous = expression("new Runnable() { public void run() {} }");
  EXPECT_NE(first<JP::ClassCreatorRestContext>(anonymous.root)->classBody(), nullptr);
}

TEST(JavaTree, AnnotationNamesAndValues) {
  Parse parse = clean("@ p.q . Name(x = 1) @A(x) @B(value = 1) @C(record = 1) @D(a.b = c) @E(x == 1) "
                      "@F({TYPE, METHOD}) @G(@H) class A {}");
  auto annotations = all<JP::AnnotationContext>(parse.root);
  // Eight annotations stand on the class and the ninth is @H inside @G. The outer one comes before
  // the nested one, so index 7 is @G.
  ASSERT_EQ(annotations.size(), 9u);
  EXPECT_EQ(text(annotations[0]->qualifiedName()), "p.q.Name");

  // Named values have an identifier child; the others are a bare value.
  auto named = [&](std::size_t i) {
    return annotations[i]->annotationFieldValues()->annotationFieldValue(0)->identifier() != nullptr;
  };
  EXPECT_TRUE(named(0));
  EXPECT_FALSE(named(1));
  EXPECT_TRUE(named(2));
  EXPECT_TRUE(named(3));
  // "a.b = c" is not a named value, as its left side is no simple identifier, and "x == 1" is a
  // comparison. Both are taken whole as a bare value.
  EXPECT_FALSE(named(4));
  EXPECT_FALSE(named(5));
  auto* array = annotations[6]->annotationFieldValues()->annotationFieldValue(0)->annotationValue();
  EXPECT_EQ(array->annotationValue().size(), 2u);
  EXPECT_NE(annotations[7]->annotationFieldValues()->annotationFieldValue(0)->annotationValue()->annotation(),
            nullptr);
}

TEST(JavaTree, GenericMethodsAndConstructors) {
  Parse parse = clean("class A { <T> T first(List<T> items) { return items.get(0); } <T> A(T value) { } "
                      "A(int size) throws IOException { this.size = size; } }");
  auto members = all<JP::MemberDeclarationContext>(parse.root);
  ASSERT_EQ(members.size(), 3u);
  // A generic method wraps an ordinary methodDeclaration and adds the type parameters beside it,
  // so the name is one level deeper than for a plain method.
  auto* generic = members[0]->genericMethodDeclaration();
  ASSERT_NE(generic, nullptr);
  EXPECT_NE(generic->typeParameters(), nullptr);
  EXPECT_EQ(text(generic->methodDeclaration()->identifier()), "first");
  ASSERT_NE(members[1]->genericConstructorDeclaration(), nullptr);
  auto* constructor = members[2]->constructorDeclaration();
  ASSERT_NE(constructor, nullptr);
  // The label and the block() accessor lead to the same node. Two null pointers would also be
  // equal, so the next check is needed to give this one its meaning.
  EXPECT_EQ(constructor->constructorBody, constructor->block());
  EXPECT_NE(constructor->constructorBody, nullptr);
}

TEST(JavaTree, InterfaceMethodsAreNotClassMethods) {
  Parse parse = clean("interface I { public default void log() { } default public void a() { } <T> T get(); "
                      "class C { void m() {} } }");
  auto bodies = all<JP::InterfaceBodyDeclarationContext>(parse.root);
  ASSERT_EQ(bodies.size(), 4u);
  // Modifiers are split by what comes first. In "public default" the body takes public and the
  // method takes default; in "default public" the method takes both and the body none. All
  // modifiers are found only by joining the two lists.
  EXPECT_EQ(bodies[0]->modifier().size(), 1u);
  EXPECT_EQ(first<JP::InterfaceMethodDeclarationContext>(bodies[0])->interfaceMethodModifier().size(), 1u);
  EXPECT_TRUE(bodies[1]->modifier().empty());
  EXPECT_EQ(first<JP::InterfaceMethodDeclarationContext>(bodies[1])->interfaceMethodModifier().size(), 2u);
  EXPECT_NE(first<JP::GenericInterfaceMethodDeclarationContext>(bodies[2]), nullptr);
  // The three interface methods have context types of their own, so only m of the nested class is
  // found here.
  auto methods = all<JP::MethodDeclarationContext>(parse.root);
  ASSERT_EQ(methods.size(), 1u);
  EXPECT_EQ(text(methods[0]->identifier()), "m");
}

TEST(JavaTree, CaseLabels) {
  Parse parse = clean("class A { void m() { switch (c) { case RED: f(); case String s: g(); } } }");
  auto labels = all<JP::SwitchLabelContext>(parse.root);
  ASSERT_EQ(labels.size(), 2u);
  // In the colon form a bare name such as RED fills constantExpression, not enumConstantName,
  // although it may well name an enum constant. A type pattern leaves the constant null and sets
  // the type and varName instead.
  ASSERT_NE(labels[0]->constantExpression, nullptr);
  EXPECT_EQ(text(as<JP::PrimaryExpressionContext>(labels[0]->constantExpression)->primary()->identifier()), "RED");
  EXPECT_EQ(labels[0]->enumConstantName, nullptr);
  EXPECT_EQ(labels[1]->constantExpression, nullptr);
  EXPECT_EQ(text(labels[1]->varName), "s");
  EXPECT_EQ(text(labels[1]->typeType()), "String");

  Parse rules = clean("class A { int m() { return switch (o) { case 1, 2 -> x; case null -> 0; "
                      "case null, default -> 1; case R() -> 2; case List<String> l -> 3; case A a, b -> 4; "
                      "case A a, B b -> 5; case String s when s.isEmpty() -> 6; case Point(int x, var y) -> 7; "
                      "default -> { yield 8; } }; } }");
  auto labelled = all<JP::SwitchLabeledRuleContext>(rules.root);
  ASSERT_EQ(labelled.size(), 10u);
  EXPECT_EQ(labelled[0]->expressionList()->expression().size(), 2u);
  EXPECT_NE(labelled[1]->expressionList(), nullptr);
  EXPECT_NE(labelled[2]->DEFAULT(), nullptr);
  // "R()" and "List<String> l" are both found under expressionList(), as are the constants and
  // null. That list therefore cannot be taken to hold constant values alone.
  EXPECT_NE(labelled[3]->expressionList(), nullptr);
  EXPECT_NE(labelled[4]->expressionList(), nullptr);
  // The comma has two meanings. In "A a, b" it adds a second declarator to one pattern, while in
  // "A a, B b" the new type begins a second pattern.
  ASSERT_EQ(labelled[5]->casePattern().size(), 1u);
  EXPECT_EQ(labelled[5]->casePattern(0)->pattern()->variableDeclarators()->variableDeclarator().size(), 2u);
  EXPECT_EQ(labelled[6]->casePattern().size(), 2u);
  EXPECT_NE(labelled[7]->guard(), nullptr);
  auto* record = labelled[8]->casePattern(0)->pattern();
  ASSERT_NE(record->componentPatternList(), nullptr);
  EXPECT_NE(record->componentPatternList()->componentPattern(1)->VAR(), nullptr);
  EXPECT_NE(labelled[9]->switchRuleOutcome()->block(), nullptr);
}

TEST(JavaTree, ClassicSwitchAgainstSwitchExpressionStatement) {
  Parse parse = clean("class A { void m() { switch (k) { case 1: f(); break; default: g(); } "
                      "switch (k) { case 1 -> f(); } switch (k) { case 1 -> f(); }; switch (k) { case 1: f(); }; } }");
  auto statements = first<JP::MethodBodyContext>(parse.root)->block()->blockStatement();
  // Four switches give five statements. The semicolon after the third is absorbed, because an
  // arrow switch can be an expression statement; the one after the fourth, a colon switch, is left
  // over as an empty statement of its own.
  ASSERT_EQ(statements.size(), 5u);
  EXPECT_EQ(statements[0]->statement()->switchBlockStatementGroup().size(), 2u);
  EXPECT_NE(statements[1]->statement()->switchExpression(), nullptr);
  EXPECT_NE(as<JP::ExpressionSwitchContext>(statements[2]->statement()->statementExpression), nullptr);
  EXPECT_EQ(statements[3]->statement()->switchBlockStatementGroup().size(), 1u);
  EXPECT_NE(statements[4]->statement()->SEMI(), nullptr);
}

TEST(JavaTree, StatementLabelsAndYield) {
  Parse parse = clean("class A { void m() { outer: for (;;) { continue outer; } yield x; yield = 1; "
                      "for (int i = 0, n = a.length; i < n; i++, n--) ; this(a, b); } }");
  auto statements = first<JP::MethodBodyContext>(parse.root)->block()->blockStatement();
  ASSERT_EQ(statements.size(), 5u);
  EXPECT_EQ(text(statements[0]->statement()->identifierLabel), "outer");
  // The word yield opens a yield statement only when a value follows. In "yield = 1" it is a plain
  // variable name, so that statement is an assignment.
  EXPECT_NE(statements[1]->statement()->YIELD(), nullptr);
  EXPECT_NE(statements[2]->statement()->statementExpression, nullptr);
  auto* control = statements[3]->statement()->forControl();
  EXPECT_EQ(control->forInit()->localVariableDeclaration()->variableDeclarators()->variableDeclarator().size(), 2u);
  EXPECT_EQ(control->forUpdate->expression().size(), 2u);
  auto* call = first<JP::MethodCallContext>(statements[4]);
  // A call to another constructor has the THIS token in place of a name, so the identifier must be
  // tested before it is read.
  EXPECT_EQ(call->identifier(), nullptr);
  EXPECT_NE(call->THIS(), nullptr);
}

TEST(JavaTree, RecordsAndCompactConstructors) {
  Parse parse = clean("record Range(@NonNull int lo, int hi) { Range { if (lo > hi) throw new E(); } "
                      "public Range(int lo, int hi) { this.lo = lo; } static int count; } "
                      "record Args(int count, String @A ... values) { } record Empty() { }");
  auto records = all<JP::RecordDeclarationContext>(parse.root);
  ASSERT_EQ(records.size(), 3u);
  auto components = records[0]->recordHeader()->recordComponentList()->recordComponent();
  ASSERT_EQ(components.size(), 2u);
  EXPECT_EQ(components[0]->annotation().size(), 1u);
  EXPECT_EQ(text(components[0]->typeType()), "int");
  auto* compact = first<JP::CompactConstructorDeclarationContext>(records[0]);
  ASSERT_NE(compact, nullptr);
  EXPECT_EQ(compact->constructorBody, compact->block());
  // Three members are written in the body but two are counted here: the full constructor and the
  // static field. The compact constructor is kept apart and has to be collected separately.
  EXPECT_EQ(records[0]->recordBody()->classBodyDeclaration().size(), 2u);
  auto* varargs = records[1]->recordHeader()->recordComponentList()->recordComponent(1);
  EXPECT_NE(varargs->ELLIPSIS(), nullptr);
  // An annotation between the type and the dots counts as one of the component's own, just like
  // one written before the type.
  EXPECT_EQ(varargs->annotation().size(), 1u);
  // For empty parentheses the component list is null, not an empty list, so it must be tested
  // before its components are asked for.
  EXPECT_EQ(records[2]->recordHeader()->recordComponentList(), nullptr);
}

TEST(JavaTree, LambdaParameterForms) {
  struct Case {
    std::string lambda;
    bool single, typed, bare, var;
  };
  // Exactly one flag is true in each row. In "(var) -> 1" the word is just a parameter name, which
  // makes it the bare form.
  for (const Case& c : std::vector<Case>{{"x -> x + 1", true, false, false, false},
                                         {"() -> {}", false, true, false, false},
                                         {"(int a, String b) -> a", false, true, false, false},
                                         {"(a, b) -> a + b", false, false, true, false},
                                         {"(var) -> 1", false, false, true, false},
                                         {"(final var a, var b) -> a", false, false, false, true}}) {
    Parse parse = expression(c.lambda);
    auto* parameters = first<JP::LambdaParametersContext>(parse.root);
    ASSERT_NE(parameters, nullptr) << c.lambda;
    EXPECT_EQ(parameters->LPAREN() == nullptr, c.single) << c.lambda;
    // The typed form is known by what is absent: parentheses, but neither bare names nor a var
    // list. Empty parentheses pass the same test, so "() -> {}" counts as typed with no
    // parameters.
    bool typed = parameters->LPAREN() && parameters->identifier().empty() && !parameters->lambdaLVTIList();
    EXPECT_EQ(typed, c.typed) << c.lambda;
    EXPECT_EQ(parameters->LPAREN() && !parameters->identifier().empty(), c.bare) << c.lambda;
    EXPECT_EQ(parameters->lambdaLVTIList() != nullptr, c.var) << c.lambda;
  }
  // The arrow groups to the right, so the body of the outer lambda is itself a lambda. The check
  // relies on first() giving the outer body; the inner one holds only "x + y".
  Parse body = expression("x -> y -> x + y");
  EXPECT_NE(as<JP::ExpressionLambdaContext>(first<JP::LambdaBodyContext>(body.root)->expression()), nullptr);
}

TEST(JavaTree, PrimariesAndClassLiterals) {
  // A class literal is one primary holding the whole type, even for "a.b.C.class". The plain chain
  // "a.b.c" below is different: its primary is only "a", and the other names are in the nodes
  // around it.
  for (std::string literal : {"Foo.class", "int[].class", "void.class", "a.b.C.class"}) {
    Parse parse = expression(literal);
    auto* primary = first<JP::PrimaryContext>(parse.root);
    ASSERT_NE(primary->typeTypeOrVoid(), nullptr) << literal;
    EXPECT_EQ(primary->identifier(), nullptr);
  }
  Parse name = expression("a.b.c");
  EXPECT_EQ(text(first<JP::PrimaryContext>(name.root)->identifier()), "a");
  Parse generic = expression("<T>this(x)");
  EXPECT_NE(first<JP::PrimaryContext>(generic.root)->arguments(), nullptr);
}

TEST(JavaTree, SyntaxErrorsLeaveATree) {
  // At the head of a file without a package, an error leaves only error nodes.
  Parse head = parseUnit("import a.b class A {}");
  // One error is reported, yet no import declaration survives, so an empty import list does not
  // prove that the file had no imports.
  EXPECT_EQ(head.errors().size(), 1u);
  EXPECT_TRUE(as<JP::CompilationUnitContext>(head.root)->importDeclaration().empty());

  Parse local = parseUnit("package p; import a.b class A {}");
  // With the package in front, the parser carries on as if the semicolon were there, and the class
  // is kept. Lines count from 1 and columns from 0: "class" starts after 22 characters, hence
  // 1:22.
  EXPECT_EQ(local.errors(), (std::vector<std::string>{"1:22 missing ';' at 'class'"}));
  EXPECT_NE(first<JP::ClassDeclarationContext>(local.root), nullptr);

  Parse surplus = parseUnit("class A {} }");
  // The opposite repair: the extra brace at column 11 is skipped, and the class before it stays in
  // the tree.
  EXPECT_EQ(surplus.errors(), (std::vector<std::string>{"1:11 extraneous input '}' expecting <EOF>"}));
  EXPECT_NE(first<JP::ClassDeclarationContext>(surplus.root), nullptr);

  // An expression that cannot begin keeps a plain ExpressionContext with its error.
  Parse missing = parseUnit("class A { void m() { x = ); } }");
  EXPECT_FALSE(missing.errors().empty());
  bool plain = false;
  for (auto* e : all<JP::ExpressionContext>(missing.root)) {
    // Compares the exact type, because a dynamic_cast would accept each labelled alternative as
    // well. A node stays a plain ExpressionContext when no alternative could be chosen, as for the
    // ")" after "x =", and its exception field holds the error.
    if (typeid(*e) == typeid(JP::ExpressionContext) && e->exception) plain = true;
  }
  EXPECT_TRUE(plain);
}

}  // namespace
}  // namespace tolvane::check::antlr::java::test
