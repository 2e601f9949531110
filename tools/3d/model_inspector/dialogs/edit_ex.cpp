/*
 * Turns an MFC edit control into a typed field for a float, a signed or an unsigned integer, and
 * adds a small dialog that edits a name. The window text is the only store of the value: setters
 * format into it, getters parse it anew. Return checks that text against the current type, then
 * either tells the listener or shows an error box.
 */
#include "edit_ex.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXMI
{

// Succeeds if the scan moved past the start, whatever follows the number; on failure out keeps its
// old value.
bool scanLeadingFloat(const char* text, float& out)
{
	const char* end = text;
	const float v = scanFloat(text, &end);
	if (end == text)
		return false;
	out = v;
	return true;
}

bool scanLeadingInt(const char* text, sint32& out)
{
	bool negative = false;
	const char* p = skipBlanksAndSign(text, negative);
	if (*p < '0' || *p > '9')
		return false;
	long long v = 0;
	// Growth stops once v passes 2^40, so long digit strings cannot overflow, yet v is still far
	// enough out of range to be clamped below: 3000000000 gives 2147483647.
	for (; *p >= '0' && *p <= '9'; ++p)
		v = v > (1LL << 40) ? v : v * 10 + (*p - '0');
	if (negative)
		v = -v;
	// Out of range: the nearer end, as the C library reads it.
	out = sint32(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
	return true;
}

BEGIN_MESSAGE_MAP(CEditEx, CEdit)
ON_WM_KEYDOWN()
ON_WM_SETFOCUS()
ON_MESSAGE(WM_GETDLGCODE, &CEditEx::OnGetDlgCode)
END_MESSAGE_MAP()

void CEditEx::setType(TType type)
{
	vxassertmsg(type < LastType, ("type < LastType"));
	if (type < LastType)
		_Type = type;
}

std::string CEditEx::text() const
{
	// Text beyond 127 characters is cut off, as the last byte holds the terminator.
	char buffer[128] = {};
	GetWindowText(buffer, int(sizeof(buffer)));
	return buffer;
}

float CEditEx::getFloat() const
{
	vxassertmsg(_Type == FloatType, ("_Type == FloatType"));
	float v = 0.f;
	return scanLeadingFloat(text().c_str(), v) ? v : 0.f;
}

sint32 CEditEx::getSInt() const
{
	vxassertmsg(_Type == SIntType, ("_Type == SIntType"));
	sint32 v = 0;
	return fromString(text(), v) ? v : 0;
}

uint32 CEditEx::getUInt() const
{
	vxassertmsg(_Type == UIntType, ("_Type == UIntType"));
	uint32 v = 0;
	return fromString(text(), v) ? v : 0;
}

void CEditEx::setFloat(float value)
{
	vxassertmsg(_Type == FloatType, ("_Type == FloatType"));
	// %g keeps six significant digits, so 1234567 is shown, and later read back, as 1.23457e+06.
	SetWindowText(formatReal("%g", double(value)).c_str());
}

void CEditEx::setSInt(sint32 value)
{
	vxassertmsg(_Type == SIntType, ("_Type == SIntType"));
	SetWindowText(toString(value).c_str());
}

void CEditEx::setUInt(uint32 value)
{
	vxassertmsg(_Type == UIntType, ("_Type == UIntType"));
	SetWindowText(toString(value).c_str());
}

bool CEditEx::isValid() const
{
	const std::string t = text();
	switch (_Type)
	{
		case FloatType:
		{
			float v;
			return scanLeadingFloat(t.c_str(), v);
		}
		case SIntType:
		{
			sint32 v;
			return scanLeadingInt(t.c_str(), v);
		}
		case UIntType:
		{
			sint32 v;
			// The signed scan keeps the minus sign visible, so -5 is refused; 4000000000 is
			// clamped to 2147483647 and still passes.
			return scanLeadingInt(t.c_str(), v) && v >= 0;
		}
		default:
			return true;
	}
}

void CEditEx::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
	if (key == VK_RETURN)
	{
		if (isValid())
		{
			if (_Listener)
				_Listener->editExValueChanged(this);
		}
		else
			MessageBox("Invalid value", "Error", MB_OK | MB_ICONEXCLAMATION);
	}
	CEdit::OnKeyDown(key, repeat, flags);
}

LRESULT CEditEx::OnGetDlgCode(WPARAM, LPARAM message)
{
	const LRESULT code = Default();
	const auto* key = reinterpret_cast<const MSG*>(message);
	// Without this flag the dialog would take Return for its default button and OnKeyDown would
	// not see it. The message pointer is null when no particular key is being asked about.
	return key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN ? code | DLGC_WANTMESSAGE : code;
}

void CEditEx::OnSetFocus(CWnd* old)
{
	CEdit::OnSetFocus(old);
	// Posted, not sent, so that a mouse click that gives focus places its caret first and does not
	// undo the select-all.
	PostMessage(EM_SETSEL, 0, -1);
	Invalidate();
}

CChooseName::CChooseName(const std::string& name, CWnd* parent) : CDialog(1085, parent), _Name(name) {}

void CChooseName::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Text(dx, 1176, _Name);
}

} // namespace VXMI
