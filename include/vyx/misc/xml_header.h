// The state the XML streams share between xmlPushBegin and xmlPushEnd: whether a node's header is
// open and the attribute its next value goes to. Each step's check gives the text of the misuse it
// finds, which the stream logs its own way, or null when the step is taken.
#ifndef VX_XML_HEADER_H
#define VX_XML_HEADER_H

#include <string>

namespace VXMISC::XmlDetail
{

class CHeader
{
public:
	bool isOpen() const { return _Open; }

	const char* checkClosed() const
	{
		return _Open ? "You must close your xmlPushBegin - xmlPushEnd before calling a new xmlPushBegin." : nullptr;
	}
	void open()
	{
		_Open = true;
		_HasNextAttribute = false;
	}
	const char* end()
	{
		if (!_Open)
			return "You must call xmlPushBegin before calling xmlPushEnd.";
		reset();
		return nullptr;
	}
	const char* checkPop() const { return _Open ? "You must call xmlPop after xmlPushEnd." : nullptr; }
	const char* setAttrib(const char* name)
	{
		if (!_Open)
			return "You must call xmlSetAttrib between xmlPushBegin and xmlPushEnd calls.";
		_NextAttribute = name ? name : "";
		_HasNextAttribute = true;
		return nullptr;
	}
	// The attribute the next value goes to, null when none waits; used, it waits no more.
	const std::string* nextAttribute() const { return _HasNextAttribute ? &_NextAttribute : nullptr; }
	void attributeUsed() { _HasNextAttribute = false; }
	void reset()
	{
		_Open = false;
		_HasNextAttribute = false;
	}

private:
	bool _Open = false;
	bool _HasNextAttribute = false;
	std::string _NextAttribute;
};

} // namespace VXMISC::XmlDetail

#endif
