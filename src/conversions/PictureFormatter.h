#pragma once

#include <string>
#include <string_view>

namespace vexlomar {

// Formats one number into a picture (the bulletin's colour line). Raises error 5
// "Illegal function call" or 13 "Type mismatch"; when the field that ends the line raises
// error 5, the line built before it travels with the error as its partialText.
std::string formatUsing(std::string_view picture, float value);

}  // namespace vexlomar
