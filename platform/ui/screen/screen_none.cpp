// The screen face where no window toolkit was built in: nothing opens, everything stays headless.
#include "ui/model.h"

namespace VXUI
{
bool openScreen()
{
	return false;
}
bool screenOpen()
{
	return false;
}
void closeScreen() {}
void pumpScreen() {}
void* screenWidget(HWND)
{
	return nullptr;
}
bool screenPicture(std::vector<uint8_t>&, int&, int&, POINT*)
{
	return false;
}
bool screenWorkArea(RECT& area)
{
	const std::optional<RECT> limit = workAreaLimit();
	if (limit)
		area = *limit;
	return limit.has_value();
}
bool screenPlace(HWND, RECT&)
{
	return false;
}
} // namespace VXUI
