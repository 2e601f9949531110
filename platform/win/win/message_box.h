// Message-box stand-in. A handler may be installed (a user interface, or a test double); with
// none, the box is written to standard error and its default button is the answer.
#ifndef VX_WIN_MESSAGE_BOX_H
#define VX_WIN_MESSAGE_BOX_H

#include <deque>
#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXWIN
{

using VXMISC::sint32;
using VXMISC::uint32;

// Buttons (low 4 bits of the type), icons and default button, as the system numbers them.
enum : uint32
{
	MbOk = 0x0,
	MbOkCancel = 0x1,
	MbAbortRetryIgnore = 0x2,
	MbYesNoCancel = 0x3,
	MbYesNo = 0x4,
	MbRetryCancel = 0x5,
	MbButtonMask = 0xF,
	MbIconError = 0x10,
	MbIconQuestion = 0x20,
	MbIconWarning = 0x30,
	MbIconInformation = 0x40,
	MbIconMask = 0xF0,
	MbDefButton1 = 0x000,
	MbDefButton2 = 0x100,
	MbDefButton3 = 0x200,
	MbDefButtonMask = 0xF00
};

// Answers.
enum : sint32
{
	IdOk = 1,
	IdCancel = 2,
	IdAbort = 3,
	IdRetry = 4,
	IdIgnore = 5,
	IdYes = 6,
	IdNo = 7
};

struct VX_EXPORT CMessageBoxCall
{
	void* Owner = nullptr;
	std::string Text;
	std::string Caption;
	uint32 Type = MbOk;
};

class VX_EXPORT IMessageBoxHandler
{
public:
	virtual ~IMessageBoxHandler() = default;
	// Returns the button the user chose.
	virtual sint32 show(const CMessageBoxCall& call) = 0;
};

// Shows a modal message box and returns the chosen button. An answer that the box does not
// offer is replaced by its default button.
VX_EXPORT sint32 messageBox(void* owner, const std::string& text, const std::string& caption, uint32 type);

// The buttons a box of this type offers, in order, and the one its default-button flags choose.
VX_EXPORT std::vector<sint32> messageBoxButtons(uint32 type);
VX_EXPORT sint32 messageBoxDefaultAnswer(uint32 type);

// Installs a handler (null restores the default); returns the one before. Not owned.
VX_EXPORT IMessageBoxHandler* setMessageBoxHandler(IMessageBoxHandler* handler);

// Test double: records every box and answers from a script (the default button once the
// script is used up).
class VX_EXPORT CScriptedMessageBoxes : public IMessageBoxHandler
{
public:
	std::vector<CMessageBoxCall> Calls;
	std::deque<sint32> Answers;

	sint32 show(const CMessageBoxCall& call) override;
};

} // namespace VXWIN

#endif
