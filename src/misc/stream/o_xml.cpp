/*
 * Builds an XML tree in memory with libxml2 from a series of serial calls and writes it to the
 * bound IStream when flush or the destructor runs. init binds the stream and must succeed before
 * an element is pushed. A push opens the element's header, where values fill the attributes named
 * before them; once the header is closed, values gather in _ContentText. That text becomes a node
 * at the next push, pop or flush. Parser messages go to a string registered for the object under a
 * mutex.
 */
#include "vyx/misc/o_xml.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>

#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

// ---------------------------------------------------------------------------------------------
// libxml2 error messages

namespace
{

std::mutex ErrorTextMutex;
// Receivers that are alive; a message for any other context is dropped.
std::set<std::string*>& liveErrorTexts()
{
	// Created on the first call, so it can be used during static initialisation. Threads share the
	// set, so hold ErrorTextMutex around each access.
	static std::set<std::string*> texts;
	return texts;
}

// The parser quotes the line it stopped on: a file that is no text would put its raw bytes into
// the message, so control bytes (but line ends and tabs) and broken UTF-8 are shown as \xNN.
void appendShown(std::string& text, const std::string& message)
{
	text += escapeForDisplay(message);
}

void collectXmlError(void* ctx, const char* msg, ...)
{
	char buffer[2048];
	va_list args;
	va_start(args, msg);
	formatAndCut(buffer, sizeof(buffer), msg, args);
	va_end(args);

	std::lock_guard<std::mutex> lock(ErrorTextMutex);
	// The address is looked up in the set before it is dereferenced, so a pointer to a string
	// already detached is not touched.
	std::string* text = static_cast<std::string*>(ctx);
	if (text && liveErrorTexts().count(text))
		appendShown(*text, buffer);
}

} // namespace

namespace XmlDetail
{

// The text is registered before the library gets the pointer; the other way round, a message
// arriving in between would be dropped.
void installErrorText(std::string* text)
{
	{
		std::lock_guard<std::mutex> lock(ErrorTextMutex);
		liveErrorTexts().insert(text);
	}
	xmlSetGenericErrorFunc(text, collectXmlError);
}

// Must run before the string is destroyed. Once the entry is erased, collectXmlError ignores the
// pointer even in a thread that still has it installed. A text that was not registered leaves the
// library's handler alone.
void detachErrorText(std::string* text)
{
	bool wasInstalled;
	{
		std::lock_guard<std::mutex> lock(ErrorTextMutex);
		wasInstalled = liveErrorTexts().erase(text) != 0;
	}
	// Back to the library's default function when this text is the one installed on this thread.
	if (wasInstalled && xmlGenericErrorContext == text)
		xmlSetGenericErrorFunc(nullptr, nullptr);
}

} // namespace XmlDetail

// ---------------------------------------------------------------------------------------------

namespace
{

const xmlChar* xc(const char* s)
{
	return reinterpret_cast<const xmlChar*>(s);
}

// Output buffer callbacks: each block goes to the bound stream.
struct CWriteContext
{
	IStream* Stream;
	std::exception_ptr Error;
};

int writeToStream(void* context, const char* buffer, int len)
{
	CWriteContext* ctx = static_cast<CWriteContext*>(context);
	if (len <= 0)
		return 0;
	if (ctx->Error)
		return -1;
	try
	{
		ctx->Stream->serialBuffer(reinterpret_cast<uint8*>(const_cast<char*>(buffer)), uint32(len));
	}
	catch (...)
	{
		// The stream's exception must not cross the library's frames: it is thrown again after the save.
		ctx->Error = std::current_exception();
		return -1;
	}
	return len;
}

// The stream belongs to the caller of init, so closing the output buffer leaves it open.
int closeNothing(void*)
{
	return 0;
}

} // namespace

COXml::COXml() : IStream(false), _OutputStream(nullptr), _Document(nullptr), _Version("1.0"), _CurrentNode(nullptr)
{
	setXmlMode(true);
}

// An unwritten document is saved here, so the bound stream must still be alive at that point. The
// error text is detached last, so messages raised by the save can still reach it.
COXml::~COXml()
{
	try
	{
		flush();
	}
	catch (const std::exception& e)
	{
		vxwarning("XML: Could not write the document: %s", e.what());
	}
	forgetDocument();
	XmlDetail::detachErrorText(&_ErrorText);
}

// A null or reading stream is refused before the old binding, document and error text are touched;
// by then only the pointer table has been reset.
bool COXml::init(IStream* stream, const char* version)
{
	resetPointerTable();
	if (stream == nullptr || stream->isReading())
		return false;

	// A document still being built for the previous stream is dropped, not written elsewhere.
	forgetDocument();
	_ErrorText.clear();
	XmlDetail::installErrorText(&_ErrorText);
	setXmlMode(true);
	_OutputStream = stream;
	_Version = version ? version : "1.0";
	_ContentText.clear();
	_Header.reset();
	return true;
}

void COXml::forgetDocument()
{
	if (_Document)
		xmlFreeDoc(_Document);
	_Document = nullptr;
	_CurrentNode = nullptr;
	_Header.reset();
	_ContentText.clear();
}

// Creates the document on demand with the version given to init. This object keeps ownership, and
// flush or init frees it, so do not hold the pointer across them.
xmlDocPtr COXml::getXmlDocument()
{
	if (_Document == nullptr)
		_Document = xmlNewDoc(xc(_Version.c_str()));
	return _Document;
}

// The document is freed whether or not the save succeeds, so a second flush writes nothing and the
// next push starts a new document. Elements not yet popped still get their end tags, because the
// whole tree is saved.
void COXml::flush()
{
	if (_Document == nullptr)
		return;

	// Values still waiting belong to the node that receives them.
	if (_CurrentNode && _CurrentNode->type == XML_ELEMENT_NODE)
		flushContentString();

	CWriteContext ctx{_OutputStream, nullptr};
	int res = -1;
	if (_OutputStream)
	{
		xmlOutputBufferPtr out = xmlOutputBufferCreateIO(writeToStream, closeNothing, &ctx, nullptr);
		// Elements are indented whatever the thread's default; the default is given back, and
		// the parser's defaults are left to the readers.
		const int indent = xmlIndentTreeOutput;
		xmlIndentTreeOutput = 1;
		// xmlSaveFormatFileTo closes and frees the buffer itself, so out must not be closed or
		// used again.
		if (out)
			res = xmlSaveFormatFileTo(out, _Document, nullptr, 1);
		xmlIndentTreeOutput = indent;
	}
	xmlFreeDoc(_Document);
	_Document = nullptr;
	_CurrentNode = nullptr;
	_Header.reset();
	_ContentText.clear();

	// Thrown only after the members are reset, so no freed pointer stays behind when the exception
	// leaves.
	if (ctx.Error)
		std::rethrow_exception(ctx.Error);
	vxassert(res != -1);
}

bool COXml::isAttributeSafe(const char* text)
{
	return text == nullptr || std::strchr(text, '\n') == nullptr;
}

// ---------------------------------------------------------------------------------------------
// Values

void COXml::serialSeparatedBufferOut(const char* value)
{
	vxassert(!isReading());
	if (_OutputStream == nullptr)
	{
		vxerror("Output stream has not been setuped");
		return;
	}
	// The document node takes no text: only elements hold values.
	if (_CurrentNode == nullptr || _CurrentNode->type != XML_ELEMENT_NODE)
	{
		vxerror("Error, the stream don't use XML streaming properly");
		return;
	}
	// Text values are separated by one space, except right after a line break: 1, 2, a break and
	// then 3 give "1 2", the line end and "3".
	if (!_Header.isOpen())
	{
		if (!_ContentText.empty() && _ContentText.back() != '\n')
			_ContentText += ' ';
		_ContentText += value ? value : "";
	}
	else if (const std::string* attribute = _Header.nextAttribute())
	{
		// Each value uses up one waiting attribute name, so the name must be set before its value
		// is serialised.
		xmlSetProp(_CurrentNode, xc(attribute->c_str()), xc(value ? value : ""));
		_Header.attributeUsed();
	}
	else
		vxerror("Error, the stream don't use XML streaming properly");
}

// Widened to a short so that the byte is written as a number, 65 as "65", and not as a character.
void COXml::serial(uint8& b)
{
	serialSeparatedBufferOut(toString("%hu", (unsigned short)b).c_str());
}

void COXml::serial(sint8& b)
{
	serialSeparatedBufferOut(toString("%hd", (short)b).c_str());
}

void COXml::serial(uint16& b)
{
	serialSeparatedBufferOut(toString("%hu", (unsigned short)b).c_str());
}

void COXml::serial(sint16& b)
{
	serialSeparatedBufferOut(toString("%hd", (short)b).c_str());
}

void COXml::serial(uint32& b)
{
	serialSeparatedBufferOut(toString("%u", (unsigned)b).c_str());
}

void COXml::serial(sint32& b)
{
	serialSeparatedBufferOut(toString("%d", (int)b).c_str());
}

void COXml::serial(uint64& b)
{
	serialSeparatedBufferOut(toString("%" PRIu64, b).c_str());
}

void COXml::serial(sint64& b)
{
	serialSeparatedBufferOut(toString("%" PRId64, b).c_str());
}

void COXml::serial(float& b)
{
	serialSeparatedBufferOut(formatFixed(double(b)).c_str());
}

void COXml::serial(double& b)
{
	serialSeparatedBufferOut(formatFixed(b).c_str());
}

void COXml::serial(bool& b)
{
	serialBit(b);
}

void COXml::serial(char& b)
{
	char text[2] = {b, '\0'};
	serialSeparatedBufferOut(text);
}

void COXml::serial(std::string& b)
{
	vxassert(!isReading());
	if (_Header.isOpen())
		serialSeparatedBufferOut(b.c_str());
	else
	{
		// Outside a header the string gets its own S element, so spaces inside it cannot be
		// mistaken for the separators between values.
		xmlPush("S");
		serialSeparatedBufferOut(b.c_str());
		xmlPop();
	}
}

void COXml::serial(ucstring& b)
{
	vxassert(!isReading());
	std::string utf8 = b.toUtf8();
	serial(utf8);
}

// Each byte becomes a number in its own element: the bytes 7 and 255 give a BUFFER element with
// two ELM children holding 7 and 255.
void COXml::serialBuffer(uint8* buf, uint32 len)
{
	xmlPush("BUFFER");
	for (uint32 i = 0; i < len; ++i)
	{
		xmlPush("ELM");
		serial(buf[i]);
		xmlPop();
	}
	xmlPop();
}

void COXml::serialBit(bool& bit)
{
	uint8 u = bit ? 1 : 0;
	serial(u);
}

// ---------------------------------------------------------------------------------------------
// Structure

bool COXml::checkBound()
{
	vxassert(!isReading());
	if (_OutputStream == nullptr)
	{
		vxwarning("XML: Output stream has not been setuped.");
		return false;
	}
	return true;
}

void COXml::flushContentString()
{
	vxassert(_CurrentNode);
	if (_CurrentNode == nullptr || _ContentText.empty())
		return;
	xmlNodePtr text = xmlNewText(xc(_ContentText.c_str()));
	// xmlAddChild may merge the node into a text node that is already last in the parent and free
	// it, so text must not be used afterwards.
	if (text)
		xmlAddChild(_CurrentNode, text);
	_ContentText.clear();
}

bool COXml::xmlPushBeginInternal(const char* name)
{
	if (!checkBound())
		return false;
	if (const char* misuse = _Header.checkClosed())
	{
		vxwarning("XML: %s", misuse);
		return false;
	}
	if (_CurrentNode)
	{
		// Text gathered so far goes in before the new child, which keeps values and elements in
		// the order they were serialised.
		if (_CurrentNode->type == XML_ELEMENT_NODE)
			flushContentString();
		_CurrentNode = xmlNewChild(_CurrentNode, nullptr, xc(name), nullptr);
	}
	else
	{
		getXmlDocument();
		vxassert(_Document);
		if (_Document == nullptr)
			return false;
		xmlNodePtr root = xmlNewDocNode(_Document, nullptr, xc(name), nullptr);
		xmlNodePtr old = xmlDocSetRootElement(_Document, root);
		// xmlDocSetRootElement unlinks a former root and hands it back without freeing it.
		if (old)
			xmlFreeNode(old);
		_CurrentNode = root;
	}
	vxassert(_CurrentNode);
	if (_CurrentNode == nullptr)
		return false;
	_Header.open();
	return true;
}

bool COXml::xmlPushEndInternal()
{
	if (!checkBound())
		return false;
	if (const char* misuse = _Header.end())
	{
		vxwarning("XML: %s", misuse);
		return false;
	}
	return true;
}

bool COXml::xmlPopInternal()
{
	if (!checkBound())
		return false;
	if (const char* misuse = _Header.checkPop())
	{
		vxwarning("XML: %s", misuse);
		return false;
	}
	if (_CurrentNode == nullptr)
	{
		vxwarning("XML: You must call xmlPushBegin before calling xmlPop.");
		return false;
	}
	if (_CurrentNode->type == XML_ELEMENT_NODE)
		flushContentString();
	// The parent of the root is the document node, which is not an element; this is why the node
	// type is tested before text is added.
	_CurrentNode = _CurrentNode->parent;
	return true;
}

bool COXml::xmlSetAttribInternal(const char* name)
{
	if (!checkBound())
		return false;
	if (const char* misuse = _Header.setAttrib(name))
	{
		vxwarning("XML: %s", misuse);
		return false;
	}
	return true;
}

bool COXml::xmlBreakLineInternal()
{
	if (!checkBound())
		return false;
	if (_Header.isOpen())
	{
		vxwarning("XML: You must call xmlNBreakLine after xmlPushEnd.");
		return false;
	}
	_ContentText += '\n';
	return true;
}

bool COXml::xmlCommentInternal(const char* text)
{
	if (!checkBound())
		return false;
	if (_CurrentNode == nullptr)
	{
		vxwarning("XML: You must call xmlCommentInternal between xmlPushBegin and xmlPushEnd.");
		return false;
	}
	xmlNodePtr comment = xmlNewComment(xc(text ? text : ""));
	if (comment)
		xmlAddChild(_CurrentNode, comment);
	return true;
}

} // namespace VXMISC
