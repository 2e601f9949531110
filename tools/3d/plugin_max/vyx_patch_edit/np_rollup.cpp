// The rollups' dialog procedures. Their controls and commands come with the rollup operations;
// until then a rollup only takes the focus it is offered.
#include "np.h"

namespace
{
INT_PTR rollupProc(UINT message)
{
	return message == WM_INITDIALOG ? TRUE : FALSE;
}
} // namespace

INT_PTR PatchSelectDlgProc(HWND, UINT message, WPARAM, LPARAM)
{
	return rollupProc(message);
}

INT_PTR PatchOpsDlgProc(HWND, UINT message, WPARAM, LPARAM)
{
	return rollupProc(message);
}

INT_PTR PatchSurfDlgProc(HWND, UINT message, WPARAM, LPARAM)
{
	return rollupProc(message);
}

INT_PTR PatchTileDlgProc(HWND, UINT message, WPARAM, LPARAM)
{
	return rollupProc(message);
}

INT_PTR PatchEdgeDlgProc(HWND, UINT message, WPARAM, LPARAM)
{
	return rollupProc(message);
}
