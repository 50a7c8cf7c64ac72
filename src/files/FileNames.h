#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/FileStatus.h"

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

// The upper-case 8.3 form of a host directory entry's own name, or no value when the name is
// not itself an 8.3 name: at most eight characters, then a point and one to three more, in
// any letter case, with none the rules refuse. Such a name is never the board's file, however
// it would be cut: bullet1.ascii, bullet1.asc~ and an editor's vexlomar.cfg~ are as invisible
// as a dot-file, so nothing finds, replaces or deletes them. Host names holding "*" or "?"
// have no form either.
std::optional<std::string> hostNameForm(std::string_view hostName);

// The same form held in place: a crowded directory's listing needs one for every name.
class NameForm {
 public:
  std::string_view view() const { return {text_, size_}; }
  // The host name cut to 8.3 as a name the run is given would be, whether or not the cut
  // changed it; false when the rules refuse it or it holds "*" or "?".
  bool cut(std::string_view hostName);

 private:
  char text_[12];  // "ABCDEFGH.IJK"
  std::size_t size_ = 0;
};
bool hostNameForm(std::string_view hostName, NameForm& form);

// Whether a host name's form is this upper-case 8.3 form (not a pattern); most names are
// told apart by their first letter alone.
bool sameHostNameForm(std::string_view hostName, std::string_view form);
// The same for a directory on the way to a file: its host name is cut to 8.3 as a name the
// run is given would be, so that a bulletin directory whose folders have longer names
// (public_html) is still reached. Only the last part of a name is held to the strict rule.
bool sameHostDirectoryForm(std::string_view hostName, std::string_view form);

// DOS-style match of two upper-case 8.3 forms: "*" matches the rest of its part, "?" any
// one character or nothing at the end of its part.
bool matchesPattern(std::string_view pattern, std::string_view name);

// A name after the name rules: the 8.3 components the name itself gives, upper case,
// relative to a host directory that is taken as it is.
struct CanonicalName {
  std::vector<std::string> hostBase;    // host directory components the name starts from
  std::vector<std::string> components;  // 8.3, upper case; the last one is the file name part
  bool pattern = false;                 // the file name part holds "*" or "?"
  // "C:\" and the components the name itself gives ("C:\DIR\NAME.EXT"); the host base is
  // left out, as the 129-character limit counts only what the name gives. Channels are told
  // apart by the host path a name resolves to, which also sees through "..".
  std::string text() const;
  // The file name part in 8.3 form but in the letter case the caller used ("" when the name
  // ends in a directory): new files are created under it, so SysOps see the names they typed.
  std::string givenCaseName;
  // Each component exactly as the name gives it, before the 8.3 cut: how a directory that
  // may be searched but not listed is gone through, as the kernel's own lookup would.
  std::vector<std::string> givenCase;
  bool hasFileName() const { return !components.empty() && !components.back().empty(); }
};

// Applies the name rules; errors 64 "Bad file name" and 68 "Device unavailable".
FileStatus canonicalName(std::string_view name, const std::vector<std::string>& currentDirectory,
                         CanonicalName& result);

}  // namespace vexlomar
