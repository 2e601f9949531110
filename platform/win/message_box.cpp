#include "win/message_box.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace VXWIN
{

namespace
{
std::atomic<IMessageBoxHandler*> Handler{nullptr};

const char* iconText(uint32 type)
{
	switch (type & MbIconMask)
	{
		case MbIconError:
			return "error";
		case MbIconQuestion:
			return "question";
		case MbIconWarning:
			return "warning";
		case MbIconInformation:
			return "information";
		default:
			return nullptr;
	}
}

const char* buttonText(sint32 id)
{
	switch (id)
	{
		case IdOk:
			return "OK";
		case IdCancel:
			return "Cancel";
		case IdAbort:
			return "Abort";
		case IdRetry:
			return "Retry";
		case IdIgnore:
			return "Ignore";
		case IdYes:
			return "Yes";
		case IdNo:
			return "No";
		default:
			return "?";
	}
}
} // namespace

std::vector<sint32> messageBoxButtons(uint32 type)
{
	switch (type & MbButtonMask)
	{
		case MbOkCancel:
			return {IdOk, IdCancel};
		case MbAbortRetryIgnore:
			return {IdAbort, IdRetry, IdIgnore};
		case MbYesNoCancel:
			return {IdYes, IdNo, IdCancel};
		case MbYesNo:
			return {IdYes, IdNo};
		case MbRetryCancel:
			return {IdRetry, IdCancel};
		default:
			return {IdOk};
	}
}

sint32 messageBoxDefaultAnswer(uint32 type)
{
	std::vector<sint32> buttons = messageBoxButtons(type);
	size_t index = (type & MbDefButtonMask) >> 8;
	return index < buttons.size() ? buttons[index] : buttons[0];
}

IMessageBoxHandler* setMessageBoxHandler(IMessageBoxHandler* handler)
{
	return Handler.exchange(handler);
}

sint32 messageBox(void* owner, const std::string& text, const std::string& caption, uint32 type)
{
	CMessageBoxCall call;
	call.Owner = owner;
	call.Text = text;
	call.Caption = caption;
	call.Type = type;
	sint32 fallback = messageBoxDefaultAnswer(type);
	IMessageBoxHandler* handler = Handler.load();
	if (!handler)
	{
		const char* icon = iconText(type);
		std::fprintf(stderr, "[%s]%s%s%s\n%s\n[answer: %s]\n", caption.c_str(), icon ? " (" : "", icon ? icon : "",
		             icon ? ")" : "", text.c_str(), buttonText(fallback));
		std::fflush(stderr);
		return fallback;
	}
	sint32 answer = handler->show(call);
	std::vector<sint32> buttons = messageBoxButtons(type);
	if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end())
		return fallback;
	return answer;
}

sint32 CScriptedMessageBoxes::show(const CMessageBoxCall& call)
{
	Calls.push_back(call);
	if (Answers.empty())
		return messageBoxDefaultAnswer(call.Type);
	sint32 a = Answers.front();
	Answers.pop_front();
	return a;
}

} // namespace VXWIN
