// The screen face where no window toolkit was built in: nothing opens, everything stays headless.
#include "ui/model.h"

namespace VXUI
{
bool openScreen() { return false; }
bool screenOpen() { return false; }
void closeScreen() {}
void pumpScreen() {}
void* screenWidget(HWND) { return nullptr; }
} // namespace VXUI
