"""The options of an ostrel command, read from its --help at run time, and the names that the
Maven plugin and the GitHub Action give them: the tests of both derive what they expect from
this, so that an option added to the tool and missing from either fails them."""
import re
import subprocess
from dataclasses import dataclass

# A repeatable option's name is its plural, this one excepted.
PLURALS = {"arg": "arguments"}
# An option in a usage line, and its metavariable when one follows.
USAGE_OPTION = re.compile(r"--([a-z][a-z0-9-]*)(\s+(?![\[\(|]|--)[^\s\]\)]+)?")


@dataclass(frozen=True)
class Option:
    name: str  # without the leading "--"
    takes_value: bool
    repeatable: bool

    @property
    def option(self):
        return "--" + self.name

    def _words(self):
        name = self.name
        if self.repeatable:
            name = PLURALS.get(name, name + "s")
        return name.split("-")

    @property
    def parameter(self):
        """The Maven parameter: --main-class is mainClass, --java-option javaOptions."""
        words = self._words()
        return words[0] + "".join(word.capitalize() for word in words[1:])

    @property
    def input(self):
        """The action's input: --main-class is main-class, --java-option java-options."""
        return "-".join(self._words())


def help_text(ostrel, command):
    result = subprocess.run([ostrel, command, "--help"], capture_output=True, text=True,
                            timeout=30)
    if result.returncode != 0:
        raise RuntimeError("%s %s --help exited with %d: %s"
                           % (ostrel, command, result.returncode, result.stderr.strip()))
    return result.stdout


def parse(text):
    """The options of a --help text: the usage (up to its first empty line) says which take a
    value (a metavariable follows) and which repeat (a bracketed group followed by '...'); the
    option list (lines indented by two spaces that begin with '--') must name the same ones.
    Returns (options in usage order, faults)."""
    usage = text.split("\n\n", 1)[0]
    listed = re.findall(r"^  (--[a-z][a-z0-9-]*)", text, re.MULTILINE)
    found = {}
    order = []
    groups = []  # names inside each open bracket
    repeated = set()
    i = 0
    while i < len(usage):
        c = usage[i]
        if c == "[":
            groups.append([])
            i += 1
        elif c == "]":
            inside = groups.pop() if groups else []
            if groups:
                groups[-1].extend(inside)
            if usage.startswith("...", i + 1):
                repeated.update(inside)
            i += 1
        else:
            match = USAGE_OPTION.match(usage, i)
            if match and (i == 0 or not usage[i - 1].isalnum()):
                name = match.group(1)
                if name not in found:
                    found[name] = bool(match.group(2))
                    order.append(name)
                if groups:
                    groups[-1].append(name)
                i = match.end(1)
            else:
                i += 1
    faults = []
    for option in sorted(set(listed) - {"--" + name for name in found}):
        faults.append("%s is in the option list but not in the usage" % option)
    for name in order:
        if "--" + name not in listed:
            faults.append("--%s is in the usage but not in the option list" % name)
    return [Option(name, found[name], name in repeated) for name in order], faults


def options(ostrel, command):
    """The options of 'ostrel COMMAND --help'; raises RuntimeError on a help that disagrees with
    itself, since then nothing can be derived from it."""
    found, faults = parse(help_text(ostrel, command))
    if faults:
        raise RuntimeError("ostrel %s --help: %s" % (command, "; ".join(faults)))
    return found
