#pragma once

#include <array>
#include <string>

namespace vexlomar {

// The seven set-up questions as the SysOp must see them, byte for byte. Written out here
// rather than taken from the program, so that a change to the program's texts shows.
inline const std::array<std::string, 7> kSetupPrompts = {
    "Path to create bulletin (ie.. C:\\RG\\MISC\\): ",
    "Filename to use (ie.. bullet1) no ext.: ",
    "Color for ansi output 0-9 (R for random): ",
    "SysOp name: ",
    "BBS Name: ",
    "Data file name (leave blank for default): ",
    "Pause string (blank = %PA): ",
};

}  // namespace vexlomar
