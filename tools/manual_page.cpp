// Runs at build time: writes the manual page from its template, with the
// synopsis and the options section made from the program's own table of
// options, so that the page, the usage text and --help never disagree.
//   manual_page TEMPLATE OUTPUT
// The template's lines `.\" SYNOPSIS FROM THE OPTION TABLE` and
// `.\" OPTIONS FROM THE OPTION TABLE` are replaced.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/option_table.h"

namespace {

using prismatollo::OptionRow;

constexpr std::string_view kSynopsisMark = ".\\\" SYNOPSIS FROM THE OPTION TABLE";
constexpr std::string_view kOptionsMark = ".\\\" OPTIONS FROM THE OPTION TABLE";
// The manual's source lines are kept to this where a word allows.
constexpr std::size_t kSourceColumns = 79;
// Before a word: roff never breaks it with a hyphen at a line end.
constexpr std::string_view kNoHyphens = "\\%";

// `text` as roff prints it, a backslash as itself.
std::string Plain(std::string_view text) {
  std::string roff;
  for (char c : text) roff += c == '\\' ? std::string("\\e") : std::string(1, c);
  return roff;
}

// The same for a name or value: its minus signs stay minus signs.
std::string Literal(std::string_view text) {
  std::string roff;
  for (char c : Plain(text)) roff += c == '-' ? std::string("\\-") : std::string(1, c);
  return roff;
}

std::string Bold(std::string_view text) {
  return "\\fB" + Literal(text) + "\\fR";
}

std::string Italic(std::string_view text) {
  return "\\fI" + Literal(text) + "\\fR";
}

// A value such as "window|headless|terminal": each choice in italics.
std::string Value(std::string_view value) {
  std::string roff;
  std::size_t at = 0;
  while (true) {
    const std::size_t bar = value.find('|', at);
    roff += Italic(value.substr(at, bar == std::string_view::npos ? bar : bar - at));
    if (bar == std::string_view::npos) return roff;
    roff += "|";
    at = bar + 1;
  }
}

// The table's light markup as roff: *word* in italics, `words` in bold.
std::string Marked(std::string_view text) {
  std::string roff;
  std::size_t at = 0;
  while (at < text.size()) {
    const char mark = text[at];
    const std::size_t end =
        mark == '*' || mark == '`' ? text.find(mark, at + 1) : std::string_view::npos;
    if (end == std::string_view::npos) {
      const std::size_t next = text.find_first_of("*`", at + 1);
      roff += Plain(text.substr(at, next == std::string_view::npos ? next : next - at));
      at = next == std::string_view::npos ? text.size() : next;
      continue;
    }
    const std::string_view inside = text.substr(at + 1, end - at - 1);
    if (roff.empty() || roff.back() == ' ') roff += kNoHyphens;
    roff += mark == '*' ? Italic(inside) : Bold(inside);
    at = end + 1;
  }
  return roff;
}

// A paragraph's roff as lines of at most kSourceColumns where its words
// allow: each sentence starts a line, and no line starts with a request's
// mark.
std::string Lines(const std::string& paragraph) {
  std::vector<std::string> words(1);
  for (std::size_t at = 0; at < paragraph.size(); ++at) {
    if (paragraph[at] == ' ' && (at == 0 || paragraph[at - 1] != '\\')) {
      words.emplace_back();
    } else {
      words.back() += paragraph[at];
    }
  }
  std::string lines;
  std::string line;
  const auto endLine = [&] {
    if (line.empty()) return;
    if (line[0] == '.' || line[0] == '\'') lines += "\\&";
    lines += line + "\n";
    line.clear();
  };
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > kSourceColumns) endLine();
    if (!line.empty()) line += ' ';
    line += word;
    if (word.back() == '.') endLine();
  }
  endLine();
  return lines;
}

// "Window and headless: " for an option that only some hosts know.
std::string HostsPrefix(const OptionRow& row) {
  if (row.hosts == prismatollo::kEveryHost) return "";
  std::string names = prismatollo::HostNames(row.hosts, ", ");
  const std::size_t last = names.rfind(", ");
  if (last != std::string::npos) names.replace(last, 2, " and ");
  names[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(names[0])));
  return names + ": ";
}

std::string Synopsis() {
  std::string roff = ".B prismatollo\n";
  bool first = true;
  for (const OptionRow& row : prismatollo::OptionRows()) {
    if (row.shown == prismatollo::Shown::Nowhere) continue;
    std::string shown = Bold(row.name);
    const std::string& value = row.usageValue.empty() ? row.value : row.usageValue;
    if (!value.empty()) shown += "\\ " + Value(value);
    if (row.usage == prismatollo::UsageGroup::OrPrevious && !first) {
      roff.erase(roff.size() - 2);  // the "]" and the line end
      roff += " | " + shown + "]\n";
    } else {
      roff += std::string(kNoHyphens) + "[" + shown + "]\n";
    }
    first = false;
  }
  return roff;
}

std::string Options() {
  std::string roff;
  for (const OptionRow& row : prismatollo::OptionRows()) {
    if (row.shown == prismatollo::Shown::Nowhere) continue;
    roff += ".TP\n" + std::string(kNoHyphens);
    if (!row.shortName.empty()) roff += Bold(row.shortName) + ", ";
    roff += Bold(row.name);
    // Appended piece by piece: GCC 12 at -O3 takes `" " + string` for an
    // overlapping copy (-Wrestrict) where there is none.
    if (!row.value.empty()) roff.append(" ").append(Value(row.value));
    std::string text = HostsPrefix(row) + prismatollo::Expand(row, row.manual);
    if (row.hosts == prismatollo::kEveryHost) {
      text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    roff.append("\n").append(Lines(Marked(text)));
  }
  return roff;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: manual_page TEMPLATE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "manual_page: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream page;
  int marks = 0;
  for (std::string line; std::getline(in, line);) {
    if (line == kSynopsisMark) {
      page << Synopsis();
      ++marks;
    } else if (line == kOptionsMark) {
      page << Options();
      ++marks;
    } else {
      page << line << '\n';
    }
  }
  if (marks != 2) {
    std::fprintf(stderr, "manual_page: %s lacks the synopsis or the options mark\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2]);
  out << page.str();
  out.close();
  if (!out) {
    std::fprintf(stderr, "manual_page: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
