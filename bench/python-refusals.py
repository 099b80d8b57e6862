#!/usr/bin/env python3
# The constructs of current Python that the Python grammar refuses on purpose, found with
# CPython's own parser: ':=' (walrus), the positional-only '/' (posonly), digit separators
# (digits) and 'case' used as a name (case).
#
#   python-refusals.py find DIR > uses.json
#       the lines of each file under DIR that use such a construct
#   python-refusals.py trace uses.json warnings.txt
#       every "[PARSE WARNING] path:line:col" must lie in a top-level statement that uses a
#       construct, at or after its first use there (or on the line after the statement,
#       where its closing DEDENT stands); prints those that do not and a summary
#   python-refusals.py neutral uses.json DIR OUT
#       writes each file of uses.json with its constructs taken out (':=' becomes its
#       value, '/' parameters plain ones, 'case' names 'case_', separators dropped) under OUT
import ast
import io
import json
import os
import re
import sys
import tokenize


def find(root):
    uses = {}
    for dirpath, _, names in os.walk(root):
        for name in sorted(names):
            if not name.endswith('.py'):
                continue
            path = os.path.join(dirpath, name)
            source = open(path, 'rb').read()
            found = {}

            def add(kind, line):
                found.setdefault(kind, []).append(line)

            for node in ast.walk(ast.parse(source)):
                if isinstance(node, ast.NamedExpr):
                    add('walrus', node.lineno)
                elif isinstance(node, ast.arguments) and node.posonlyargs:
                    add('posonly', node.posonlyargs[-1].lineno)
                elif isinstance(node, ast.alias):
                    if 'case' in node.name.split('.') or node.asname == 'case':
                        add('case', node.lineno)
                elif isinstance(node, ast.ImportFrom) and node.module and 'case' in node.module.split('.'):
                    add('case', node.lineno)
                elif any(getattr(node, field, None) == 'case' for field in ('id', 'attr', 'arg', 'name')):
                    add('case', node.lineno)
            for token in tokenize.tokenize(io.BytesIO(source).readline):
                if token.type == tokenize.NUMBER and '_' in token.string:
                    add('digits', token.start[0])
            if found:
                uses[path] = found
    json.dump(uses, sys.stdout, indent=1, sort_keys=True)


def trace(uses_file, warnings_file):
    uses = json.load(open(uses_file))
    warnings = {}
    for line in open(warnings_file):
        m = re.match(r'\[PARSE WARNING\] (.*?):(\d+):(\d+) ', line)
        if m:
            warnings.setdefault(m.group(1), []).append((int(m.group(2)), line.rstrip()))
    untraced = 0
    for path, found in sorted(warnings.items()):
        lines = sorted(l for ls in uses.get(path, {}).values() for l in ls)
        spans = []
        if lines:
            for stmt in ast.parse(open(path, 'rb').read()).body:
                inside = [l for l in lines if stmt.lineno <= l <= stmt.end_lineno]
                if inside:
                    spans.append((inside[0], stmt.end_lineno + 1))
        for line, text in found:
            if not any(a <= line <= b for a, b in spans):
                untraced += 1
                print('untraced:', text[:240])
    kinds = {}
    for path in uses:
        for kind in uses[path]:
            kinds[kind] = kinds.get(kind, 0) + 1
    print(f'files using a refused construct: {len(uses)} {dict(sorted(kinds.items()))}')
    print(f'files with warnings: {len(warnings)}, of them using no refused construct: '
          f'{sum(1 for p in warnings if p not in uses)}; warnings: {sum(len(w) for w in warnings.values())}, '
          f'untraced: {untraced}')
    return 1 if untraced or any(p not in uses for p in warnings) else 0


class Neutral(ast.NodeTransformer):
    def visit_NamedExpr(self, node):
        return self.visit(node.value)

    def generic_visit(self, node):
        super().generic_visit(node)
        if isinstance(node, ast.arguments):
            node.args = node.posonlyargs + node.args
            node.posonlyargs = []
        for field in ('id', 'attr', 'arg', 'name', 'asname', 'module'):
            value = getattr(node, field, None)
            if isinstance(value, str):
                setattr(node, field, '.'.join('case_' if part == 'case' else part for part in value.split('.')))
        return node


def neutral(uses_file, root, out):
    for path in json.load(open(uses_file)):
        tree = Neutral().visit(ast.parse(open(path, 'rb').read()))
        target = os.path.join(out, os.path.relpath(path, root))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        # Numbers come back without separators.
        open(target, 'w').write(ast.unparse(ast.fix_missing_locations(tree)) + '\n')


if __name__ == '__main__':
    command = sys.argv[1]
    if command == 'find':
        find(sys.argv[2])
    elif command == 'trace':
        sys.exit(trace(sys.argv[2], sys.argv[3]))
    elif command == 'neutral':
        neutral(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(f'unknown command {command}')
