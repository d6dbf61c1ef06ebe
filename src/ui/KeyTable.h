#pragma once
// Key presses as the key table knows them: the virtual key code of the key
// pressed (Windows numbering), whatever Shift, Ctrl or Alt add to it.

class QKeyEvent;

// The code of the physical key, or 0 for a key outside the codes the table
// can name (keypad digits among them).
int VirtualKeyOf(const QKeyEvent& event);
