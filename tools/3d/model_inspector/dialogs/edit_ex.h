// The typed edit box (a float, signed or unsigned number, checked on Return) and the modal
// "Enter name" dialog.
#ifndef VX_MI_EDIT_EX_H
#define VX_MI_EDIT_EX_H

#include <string>

#include "ui/framework.h"
#include "vyx/misc/types_vx.h"

namespace VXMI
{

class CEditEx : public CEdit
{
public:
	enum TType : VXMISC::uint32
	{
		FloatType = 1,
		SIntType = 2,
		UIntType = 3,
		LastType = 4
	};
	class IListener
	{
	public:
		virtual ~IListener() = default;
		// After Return in box with a text its type accepts.
		virtual void editExValueChanged(CEditEx* box) = 0;
	};

	// Type 0 until set: every text is valid, and no typed accessor may be used.
	void setType(TType type);
	TType getType() const { return _Type; }
	void setListener(IListener* listener) { _Listener = listener; }

	// Unreadable text gives 0.
	float getFloat() const;
	VXMISC::sint32 getSInt() const;
	VXMISC::uint32 getUInt() const;
	// Replace the text; the listener is not told.
	void setFloat(float value);
	void setSInt(VXMISC::sint32 value);
	void setUInt(VXMISC::uint32 value);

	// Whether the text passes the Return check of the box's type.
	bool isValid() const;

	void OnKeyDown(UINT key, UINT repeat, UINT flags);
	// Return is the box's own, not its dialog's default button.
	LRESULT OnGetDlgCode(WPARAM key, LPARAM message);
	void OnSetFocus(CWnd* old);
	DECLARE_MESSAGE_MAP()

private:
	std::string text() const;
	TType _Type = TType(0);
	IListener* _Listener = nullptr;
};

// The modal name entry: any text, the empty one included.
class CChooseName : public CDialog
{
public:
	CChooseName(const std::string& name, CWnd* parent);
	std::string getName() const { return _Name.str(); }
	void DoDataExchange(CDataExchange* dx) override;

private:
	CString _Name;
};

// The reading rules of the value editors: a leading number, what follows ignored.
bool scanLeadingFloat(const char* text, float& out);
bool scanLeadingInt(const char* text, VXMISC::sint32& out);

} // namespace VXMI

#endif
