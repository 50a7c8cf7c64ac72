#include "console/Keyboard.h"

namespace vexlomar {

Key keyFromByte(std::uint8_t byte) {
  switch (byte) {
    case 0: return Key{KeyName::Refused};
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26: return Key{KeyName::Character, byte};
    case 2: return Key{KeyName::WordLeft};
    case 3: return Key{KeyName::Break};
    case 5: return Key{KeyName::DeleteToEnd};
    case 6: return Key{KeyName::WordRight};
    case 7: return Key{KeyName::Refused};
    case 8: return Key{KeyName::Backspace};
    case 9: return Key{KeyName::Tab};
    case 10: return Key{KeyName::CtrlJ};
    case 11: return Key{KeyName::Home};
    case 12: return Key{KeyName::Refused};
    case 13: return Key{KeyName::Enter};
    case 14: return Key{KeyName::End};
    case 18: return Key{KeyName::ToggleInsert};
    case 20: return Key{KeyName::ToggleLabels};
    case 21: return Key{KeyName::DeleteLine};
    case 27: return Key{KeyName::Esc};
    case 28: return Key{KeyName::Right};
    case 29: return Key{KeyName::Left};
    case 30:
    case 31: return Key{KeyName::Refused};
    default: return Key{KeyName::Character, byte};
  }
}

}  // namespace vexlomar
