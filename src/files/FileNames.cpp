#include "files/FileNames.h"

#include "base/RunError.h"

namespace vexlomar {

namespace {

constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;

bool isForbidden(unsigned char c) {
  if (c < 0x20) return true;
  switch (c) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|': return true;
    default: return false;
  }
}

char upperOf(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A pattern part widened to its fixed width, "*" spread into "?" up to the end.
std::string widened(std::string_view part, std::size_t width, bool isPattern) {
  std::string out(width, ' ');
  for (std::size_t i = 0; i < width && i < part.size(); ++i) {
    if (isPattern && part[i] == '*') {
      for (std::size_t j = i; j < width; ++j) out[j] = '?';
      break;
    }
    out[i] = part[i];
  }
  return out;
}

void splitForm(std::string_view form, std::string_view& base, std::string_view& extension) {
  auto dot = form.find('.');
  base = form.substr(0, dot);
  extension = dot == std::string_view::npos ? std::string_view() : form.substr(dot + 1);
}

}  // namespace

namespace {

// The 8.3 cut and the character rules over one component: keep(c, startsExtension) for each
// character kept. False when the rules refuse the component: a second ".", a forbidden
// character or a separator, or an empty base name (it would name a hidden dot-file).
template <typename Keep>
bool cutComponent(std::string_view component, Keep&& keep) {
  std::size_t baseLength = 0;
  std::size_t extensionLength = 0;
  bool inExtension = false;
  for (char c : component) {
    auto byte = static_cast<unsigned char>(c);
    if (isForbidden(byte) || isSeparator(c)) return false;
    if (c == '.') {
      if (inExtension) return false;
      inExtension = true;
      continue;
    }
    if (!inExtension && baseLength == kBaseLength) inExtension = true;  // the inserted point
    if (!inExtension) {
      ++baseLength;
      keep(c, false);
    } else {
      if (extensionLength == kExtensionLength) continue;  // cut
      keep(c, extensionLength == 0);
      ++extensionLength;
    }
  }
  return baseLength > 0;
}

}  // namespace

std::optional<ComponentForms> canonicalComponent(std::string_view component) {
  ComponentForms forms;
  bool ok = cutComponent(component, [&forms](char c, bool startsExtension) {
    if (startsExtension) {
      forms.upper += '.';
      forms.asGiven += '.';
    }
    // Only kept characters make a pattern: the form alone says what the name matches.
    if (c == '*' || c == '?') forms.wildcard = true;
    forms.upper += upperOf(c);
    forms.asGiven += c;
  });
  if (!ok) return std::nullopt;
  return forms;
}

namespace {

// The cut kept every character and inserted none: the name is its own 8.3 form. A point
// with nothing after it ("abc.") is dropped by the cut, so such a name is not one either.
bool isOwnForm(std::string_view hostName, std::string_view form) {
  if (form.size() != hostName.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (upperOf(hostName[i]) != form[i]) return false;
  }
  return true;
}

}  // namespace

bool NameForm::cut(std::string_view hostName) {
  size_ = 0;
  bool wildcard = false;
  bool ok = cutComponent(hostName, [&](char c, bool startsExtension) {
    if (startsExtension) text_[size_++] = '.';
    if (c == '*' || c == '?') wildcard = true;
    text_[size_++] = upperOf(c);
  });
  return ok && !wildcard;
}

bool hostNameForm(std::string_view hostName, NameForm& form) {
  return form.cut(hostName) && isOwnForm(hostName, form.view());
}

std::optional<std::string> hostNameForm(std::string_view hostName) {
  NameForm form;
  if (!hostNameForm(hostName, form)) return std::nullopt;
  return std::string(form.view());
}

bool sameHostNameForm(std::string_view hostName, std::string_view form) {
  // Most names of a crowded directory differ in their first letter, which no rule changes;
  // and a name is its own 8.3 form only when it is as long as the form.
  if (hostName.size() != form.size() || form.empty() || upperOf(hostName.front()) != form.front()) return false;
  NameForm own;
  return hostNameForm(hostName, own) && own.view() == form;
}

bool sameHostDirectoryForm(std::string_view hostName, std::string_view form) {
  if (hostName.empty() || form.empty() || upperOf(hostName.front()) != form.front()) return false;
  NameForm own;
  return own.cut(hostName) && own.view() == form;
}

bool matchesPattern(std::string_view pattern, std::string_view name) {
  std::string_view patternBase, patternExtension, nameBase, nameExtension;
  splitForm(pattern, patternBase, patternExtension);
  splitForm(name, nameBase, nameExtension);
  auto partMatches = [](std::string_view p, std::string_view n, std::size_t width) {
    std::string wideP = widened(p, width, true);
    std::string wideN = widened(n, width, false);
    for (std::size_t i = 0; i < width; ++i) {
      if (wideP[i] != '?' && wideP[i] != wideN[i]) return false;
    }
    return true;
  };
  return partMatches(patternBase, nameBase, kBaseLength) &&
         partMatches(patternExtension, nameExtension, kExtensionLength);
}

std::string CanonicalName::text() const {
  std::string out = "C:\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out += '\\';
    out += components[i];
  }
  return out;
}

FileStatus canonicalName(std::string_view name, const std::vector<std::string>& currentDirectory,
                         CanonicalName& result) {
  result = CanonicalName{};
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (upperOf(rest[0]) != 'C') return FileStatus::failure(kDeviceUnavailable);
    rest.remove_prefix(2);
  }
  if (!rest.empty() && isSeparator(rest.front())) {
    rest.remove_prefix(1);
  } else {
    result.hostBase = currentDirectory;
  }

  // Components are taken left to right; ".." climbs out of the name into the host
  // directory it started from, up to the root.
  std::vector<ComponentForms> given;
  std::vector<std::string> written;  // each as the name gives it, before the 8.3 cut
  bool endsInDirectory = true;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view raw = rest.substr(start, end - start);
    bool last = end == rest.size();
    if (raw == ".") {
      endsInDirectory = true;
    } else if (raw == "..") {
      if (!given.empty()) {
        given.pop_back();
        written.pop_back();
      } else if (!result.hostBase.empty()) {
        result.hostBase.pop_back();
      } else {
        return FileStatus::failure(kBadFileName);
      }
      endsInDirectory = true;
    } else if (raw.empty()) {
      // Only the very end may be empty: the name ends in a separator or names a bare drive.
      if (!last) return FileStatus::failure(kBadFileName);
      endsInDirectory = true;
    } else {
      auto forms = canonicalComponent(raw);
      if (!forms) return FileStatus::failure(kBadFileName);
      if (forms->wildcard && !last) return FileStatus::failure(kBadFileName);
      given.push_back(std::move(*forms));
      written.emplace_back(raw);
      endsInDirectory = false;
    }
    if (last) break;
    start = end + 1;
  }

  for (const auto& forms : given) result.components.push_back(forms.upper);
  result.givenCase = std::move(written);
  if (endsInDirectory) {
    result.components.emplace_back();
  } else {
    result.pattern = given.back().wildcard;
    result.givenCaseName = given.back().asGiven;
  }
  if (result.text().size() > kMaxCanonicalNameLength) return FileStatus::failure(kBadFileName);
  return {};
}

}  // namespace vexlomar
