#!/usr/bin/env python3
"""Generates the phone-number tables of the validator from the published
libphonenumber metadata carried by the `phonenumbers` package (release 8.13.9).

Usage: gen_phone_tables.py OUTPUT.inc

For every country calling code the validator needs what parsing an
international number uses of its main region: the national prefix pattern for
parsing, its transform rule, the general national number pattern and the
possible lengths. The patterns are compiled here into programs for the small
backtracking matcher of phone.cpp; the input it runs on is digits only, so a
character class is a set of the ten digits.
"""
import sys

REQUIRED_VERSION = "8.13.9"

# Program opcodes; phone.cpp reads the same numbers.
OP_CLASS, OP_SPLIT, OP_JMP, OP_SAVE, OP_EOL, OP_MATCH = range(6)
ALL_DIGITS = 0x3FF


class Parser:
    """Recursive descent over the pattern text. Patterns come from the
    metadata release, not from validated data, so their nesting is fixed."""

    def __init__(self, text):
        self.text = text
        self.pos = 0
        self.groups = 0

    def fail(self, what):
        raise SystemExit("unsupported pattern %r at %d: %s" % (self.text, self.pos, what))

    def peek(self):
        return self.text[self.pos] if self.pos < len(self.text) else None

    def take(self):
        ch = self.peek()
        if ch is None:
            self.fail("unexpected end")
        self.pos += 1
        return ch

    def parse(self):
        node = self.alternation()
        if self.peek() is not None:
            self.fail("trailing text")
        return node

    def alternation(self):
        branches = [self.concatenation()]
        while self.peek() == "|":
            self.pos += 1
            branches.append(self.concatenation())
        return ("alt", branches) if len(branches) > 1 else branches[0]

    def concatenation(self):
        items = []
        while self.peek() not in (None, "|", ")"):
            items.append(self.repetition())
        return ("cat", items)

    def number(self):
        start = self.pos
        while self.peek() is not None and self.peek().isdigit():
            self.pos += 1
        if start == self.pos:
            self.fail("number expected")
        return int(self.text[start:self.pos])

    def repetition(self):
        node = self.atom()
        while True:
            ch = self.peek()
            if ch == "?":
                self.pos += 1
                node = ("rep", node, 0, 1)
            elif ch == "*":
                self.pos += 1
                node = ("rep", node, 0, None)
            elif ch == "+":
                self.pos += 1
                node = ("rep", node, 1, None)
            elif ch == "{":
                self.pos += 1
                low = self.number()
                high = low
                if self.peek() == ",":
                    self.pos += 1
                    high = None if self.peek() == "}" else self.number()
                if self.take() != "}":
                    self.fail("} expected")
                node = ("rep", node, low, high)
            else:
                return node
            if self.peek() == "?":
                self.fail("lazy quantifier")

    def atom(self):
        ch = self.take()
        if ch == "(":
            if self.text.startswith("?:", self.pos):
                self.pos += 2
                inner = self.alternation()
                node = ("group", None, inner)
            else:
                self.groups += 1
                index = self.groups
                inner = self.alternation()
                node = ("group", index, inner)
            if self.take() != ")":
                self.fail(") expected")
            return node
        if ch == "[":
            return ("class", self.char_class())
        if ch == "\\":
            esc = self.take()
            if esc == "d":
                return ("class", ALL_DIGITS)
            self.fail("escape \\" + esc)
        if ch == "$":
            return ("eol",)
        if ch.isdigit():
            return ("class", 1 << int(ch))
        self.fail("character %r" % ch)

    def char_class(self):
        if self.peek() == "^":
            self.fail("negated class")
        mask = 0
        while True:
            ch = self.take()
            if ch == "]":
                return mask
            if ch == "\\":
                if self.take() != "d":
                    self.fail("escape in class")
                mask |= ALL_DIGITS
                continue
            if not ch.isdigit():
                self.fail("non-digit in class")
            if self.peek() == "-" and self.text[self.pos + 1] != "]":
                self.pos += 1
                end = self.take()
                if not end.isdigit() or end < ch:
                    self.fail("bad range")
                for d in range(int(ch), int(end) + 1):
                    mask |= 1 << d
            else:
                mask |= 1 << int(ch)


def emit(node, code):
    """Appends the program of one node; branch targets are absolute."""
    kind = node[0]
    if kind == "class":
        code += [OP_CLASS, node[1]]
    elif kind == "eol":
        code.append(OP_EOL)
    elif kind == "cat":
        for item in node[1]:
            emit(item, code)
    elif kind == "group":
        if node[1] is not None:
            code += [OP_SAVE, 2 * node[1]]
        emit(node[2], code)
        if node[1] is not None:
            code += [OP_SAVE, 2 * node[1] + 1]
    elif kind == "alt":
        jumps = []
        branches = node[1]
        for i, branch in enumerate(branches):
            if i + 1 < len(branches):
                split = len(code)
                code += [OP_SPLIT, split + 3, -1]
                emit(branch, code)
                jumps.append(len(code))
                code += [OP_JMP, -1]
                code[split + 2] = len(code)
            else:
                emit(branch, code)
        for at in jumps:
            code[at + 1] = len(code)
    elif kind == "rep":
        _, inner, low, high = node
        for _ in range(low):
            emit(inner, code)
        if high is None:
            # Greedy loop: try one more, else leave.
            top = len(code)
            code += [OP_SPLIT, top + 3, -1]
            emit(inner, code)
            code += [OP_JMP, top]
            code[top + 2] = len(code)
        else:
            # Each optional copy is tried only after the one before matched.
            exits = []
            for _ in range(high - low):
                split = len(code)
                code += [OP_SPLIT, split + 3, -1]
                exits.append(split + 2)
                emit(inner, code)
            for at in exits:
                code[at] = len(code)
    else:
        raise AssertionError(kind)


def first_digits(node):
    """The digits a match of the node can begin with, and whether it can
    match without taking a digit (an end anchor counts as such)."""
    kind = node[0]
    if kind == "class":
        return node[1], False
    if kind == "eol":
        return 0, True
    if kind == "group":
        return first_digits(node[2])
    if kind == "alt":
        mask, nullable = 0, False
        for branch in node[1]:
            m, n = first_digits(branch)
            mask |= m
            nullable = nullable or n
        return mask, nullable
    if kind == "cat":
        mask = 0
        for item in node[1]:
            m, n = first_digits(item)
            mask |= m
            if not n:
                return mask, False
        return mask, True
    if kind == "rep":
        m, n = first_digits(node[1])
        return m, n or node[2] == 0
    raise AssertionError(kind)


def compile_pattern(text):
    parser = Parser(text)
    tree = parser.parse()
    code = []
    emit(tree, code)
    code.append(OP_MATCH)
    mask, nullable = first_digits(tree)
    return code, parser.groups, (ALL_DIGITS if nullable else mask)


def transform_template(rule):
    """The transform rule as digits and group references (bytes 1 to 9, as octal escapes)."""
    out = []
    i = 0
    while i < len(rule):
        ch = rule[i]
        if ch in "\\$" and i + 1 < len(rule) and rule[i + 1].isdigit() and rule[i + 1] != "0":
            out.append("\\%03o" % int(rule[i + 1]))
            i += 2
        elif ch.isdigit():
            out.append(ch)
            i += 1
        else:
            raise SystemExit("unsupported transform rule %r" % rule)
    return "".join(out)


def length_mask(lengths):
    mask = 0
    for n in lengths:
        if not 1 <= n <= 31:
            raise SystemExit("unsupported possible length %d" % n)
        mask |= 1 << n
    return mask


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: gen_phone_tables.py OUTPUT")
    import phonenumbers
    from phonenumbers import COUNTRY_CODE_TO_REGION_CODE
    from phonenumbers.phonemetadata import PhoneMetadata

    if phonenumbers.__version__ != REQUIRED_VERSION:
        raise SystemExit("phonenumbers %s is required, found %s" % (REQUIRED_VERSION, phonenumbers.__version__))

    program = []
    max_program = 0
    max_groups = 0
    transforms = []
    regions = []
    for cc in sorted(COUNTRY_CODE_TO_REGION_CODE):
        if not 1 <= cc <= 999:
            raise SystemExit("calling code %d out of range" % cc)
        region = COUNTRY_CODE_TO_REGION_CODE[cc][0]
        if region == "001":
            meta = PhoneMetadata.metadata_for_nongeo_region(cc)
        else:
            meta = PhoneMetadata.metadata_for_region(region)
        if meta is None:
            raise SystemExit("no metadata for calling code %d" % cc)
        desc = meta.general_desc
        lengths = list(desc.possible_length or ())
        if not lengths or lengths != sorted(lengths) or lengths[0] < 1:
            raise SystemExit("unsupported possible lengths %r for %d" % (lengths, cc))
        local = list(desc.possible_length_local_only or ())

        def add(pattern):
            nonlocal max_program, max_groups
            if not pattern:
                return -1, 0, 0
            code, groups, first = compile_pattern(pattern)
            start = len(program)
            program.extend(code)
            max_program = max(max_program, len(code))
            max_groups = max(max_groups, groups)
            return start, groups, first

        prefix_at, prefix_groups, prefix_first = add(meta.national_prefix_for_parsing)
        general_at, _, _ = add(desc.national_number_pattern)
        rule = meta.national_prefix_transform_rule
        transform_at = -1
        if rule:
            if prefix_groups == 0:
                raise SystemExit("transform rule without groups for %d" % cc)
            transform_at = len(transforms)
            transforms.append(transform_template(rule))
        regions.append((cc, region, prefix_at, prefix_groups, transform_at, general_at,
                        length_mask(lengths), lengths[0], lengths[-1], length_mask(local), prefix_first))

    out = []
    out.append("// Generated by gen_phone_tables.py from libphonenumber metadata %s; do not edit." % REQUIRED_VERSION)
    out.append("constexpr int kPhoneMaxProgram = %d;" % max_program)
    out.append("constexpr int kPhoneMaxGroups = %d;" % max_groups)
    out.append("constexpr int32_t kPhoneProgram[] = {")
    for i in range(0, len(program), 16):
        out.append("  " + ", ".join(str(v) for v in program[i:i + 16]) + ",")
    out.append("};")
    out.append("constexpr const char* kPhoneTransforms[] = {")
    for t in transforms:
        out.append('  "%s",' % t)
    if not transforms:
        out.append("  nullptr,")
    out.append("};")
    out.append("constexpr PhoneRegion kPhoneRegions[] = {")
    for (cc, region, prefix_at, prefix_groups, transform_at, general_at, mask, lo, hi, local, first) in regions:
        out.append("  {%d, %d, %d, %d, %d, 0x%x, %d, %d, 0x%x, 0x%x},  // %s"
                   % (cc, prefix_at, prefix_groups, transform_at, general_at, mask, lo, hi, local, first, region))
    out.append("};")
    text = "\n".join(out) + "\n"
    with open(sys.argv[1], "w", encoding="ascii", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
