#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vexlomar {

inline constexpr std::size_t kMaxCanonicalNameLength = 129;

// One component after the 8.3 rules, in upper case and in the letter case it was given.
struct ComponentForms {
  std::string upper;    // "ABCDEFGH.IJK"
  std::string asGiven;  // "abcdefgh.ijk": what a new file is created as
  bool wildcard = false;
};

// Applies the 8.3 cut and the character rules to one directory or file component. No value
// when the rules refuse it: a second ".", a forbidden character, or an empty base name.
std::optional<ComponentForms> canonicalComponent(std::string_view component);

// The upper-case 8.3 form of a host directory entry's own name, or no value when the name
// has none (it then never matches anything). Host names holding "*" or "?" have none either.
std::optional<std::string> hostNameForm(std::string_view hostName);

// DOS-style match of two upper-case 8.3 forms: "*" matches the rest of its part, "?" any
// one character or nothing at the end of its part.
bool matchesPattern(std::string_view pattern, std::string_view name);

}  // namespace vexlomar
