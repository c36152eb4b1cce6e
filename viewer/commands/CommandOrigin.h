#pragma once
// Who asked for a viewer command: the user or the report.

namespace kex {

// Whether the user's own click asked for a command (a link, the address
// bar, a menu entry or button, the logo) or it came by itself (EXECUTE=
// lines at load, EXEC while drawing, POSTSHOW after a display). Nothing the
// user did not click for opens or starts anything without asking.
enum class CommandOrigin { UserClick, Automatic };

}  // namespace kex
