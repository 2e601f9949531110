/*
 * Reads serialized values out of an XML document held as a libxml2 tree, or hands the calls to a
 * binary stream when the data does not begin like XML and binary input is accepted. init has to
 * succeed first: it feeds the source to a push parser in chunks and keeps the finished document.
 * After that two cursors walk the tree, one on the open element and one on the next child to look
 * at, and the header state decides whether a value comes from an attribute or from text. A push
 * moves the cursors down into a named element and a pop moves them past it, so the calls must
 * follow document order. Bad content leaves as an exception, while wrong use of the calls is
 * reported and returns false.
 */
#include "vyx/misc/i_xml.h"

#include <libxml/SAX2.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/o_xml.h"
#include "vyx/misc/sstring.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

namespace
{

// Gives an empty string for a null or unnamed node, so the result can go straight into a "%s".
const char* nodeName(const xmlNode* node)
{
	return node && node->name ? reinterpret_cast<const char*>(node->name) : "";
}

int nodeLine(const xmlNode* node)
{
	return CIXml::getLineNumber(node);
}

// The library keeps an element's line in 16 bits: past 65535 lines the element keeps its line
// in its otherwise unused psvi field, which getLineNumber reads.
void startElementWithLine(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                          int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                          const xmlChar** attributes)
{
	// The library's own handler runs first: it creates the element and makes it parser->node,
	// which the lines below rely on.
	xmlSAX2StartElementNs(context, name, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
	                      attributes);
	// The context is the parser itself, because init creates the parser without user data of its
	// own.
	xmlParserCtxtPtr parser = static_cast<xmlParserCtxtPtr>(context);
	if (parser->node && parser->input && parser->input->line >= USHRT_MAX && !parser->node->psvi)
		parser->node->psvi = reinterpret_cast<void*>(ptrdiff_t(parser->input->line));
}

// The comparison is exact and case-sensitive, and a null on either side matches nothing.
bool isNamed(const xmlNode* node, const char* name)
{
	return node && node->name && name && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::string formatReason(const char* format, ...) VX_PRINTF(1, 2);
std::string formatReason(const char* format, ...)
{
	// The buffer bounds the message, so callers append text of unknown length, such as attribute
	// names, to the returned string instead.
	char buffer[512];
	va_list args;
	va_start(args, format);
	formatAndCut(buffer, sizeof(buffer), format, args);
	va_end(args);
	return buffer;
}

// atoi as the original runtime gives it: saturated to the int range.
int textToInt(const std::string& text)
{
	// Text without leading digits gives 0, and "3000000000" gives 2147483647.
	long v = std::strtol(text.c_str(), nullptr, 10);
	if (v > INT_MAX)
		return INT_MAX;
	if (v < INT_MIN)
		return INT_MIN;
	return int(v);
}

// strtoul in the 32-bit range of the original runtime: saturated at its largest value.
uint32 textToUint32(const std::string& text)
{
	unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
	const char* p = text.c_str();
	// Skips the blanks that strtoull skips as well, only to find out whether a minus sign follows.
	while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
		++p;
	if (*p == '-')
	{
		// A negated value wraps modulo 2^32, unless its magnitude does not fit.
		unsigned long long magnitude = 0 - v;
		// For "-1" strtoull gives 2^64 - 1, the magnitude is 1 and the low 32 bits are 0xffffffff.
		// For "-2" the result is 0xfffffffe.
		return magnitude > 0xffffffffull ? 0xffffffffu : uint32(v);
	}
	return v > 0xffffffffull ? 0xffffffffu : uint32(v);
}

bool isTokenBlank(char c)
{
	return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// The name of the file parsed, when it has one, in front of the parser's text.
[[noreturn]] void throwSyntax(const std::string& source, const std::string& reason)
{
	// The name goes into the message and also into its own field, so a handler can use it without
	// taking the text apart.
	EXmlParsingError e(source.empty() ? reason : source + ": " + reason);
	e.SourceName = source;
	throw e;
}

} // namespace

// Without binary input, data that is not XML reaches the parser and fails there.
CIXml::CIXml() : CIXml(false) {}

CIXml::CIXml(bool acceptBinary)
    : IStream(true), _Parser(nullptr), _Document(nullptr), _CurrentElement(nullptr), _CurrentNode(nullptr),
      _ContentIndex(0), _AcceptBinary(acceptBinary), _BinarySource(nullptr)
{
}

CIXml::~CIXml()
{
	release();
}

// Returns the object to its state before init. It also runs at the start of init and on its
// failure paths, so it has to cope with a half-built parser as well as with a finished document.
void CIXml::release()
{
	// The comparison with _Document keeps one tree from being freed twice, here and again below.
	if (_Parser)
	{
		// The context does not own the document it built.
		if (_Parser->myDoc && _Parser->myDoc != _Document)
			xmlFreeDoc(_Parser->myDoc);
		_Parser->myDoc = nullptr;
		xmlFreeParserCtxt(_Parser);
		_Parser = nullptr;
	}
	if (_Document)
		xmlFreeDoc(_Document);
	_Document = nullptr;
	_CurrentElement = nullptr;
	_CurrentNode = nullptr;
	_Header.reset();
	_ContentText.clear();
	_ContentIndex = 0;
	// The address of _ErrorText was handed out in init, so it is withdrawn before the text is
	// cleared or the object goes away.
	XmlDetail::detachErrorText(&_ErrorText);
	_ErrorText.clear();
	_BinarySource = nullptr;
	_SourceName.clear();
	resetPointerTable();
}

// Returns false only when the source is not an input stream; a document that cannot be parsed
// throws. In XML mode the source is read completely here and not needed later, but in binary mode
// its address is kept, so it must outlive the reading.
bool CIXml::init(IStream& stream)
{
	// An object can be used for several documents in turn; the previous one is dropped even if
	// this call fails.
	release();
	xmlInitParser();
	_BinarySource = nullptr;

	if (!stream.isReading())
	{
		vxwarning("XML: The stream is not an input stream.");
		return false;
	}

	setXmlMode(true);
	_SourceName = stream.getStreamName();
	// The document runs from the current position to the end of the stream, not necessarily from
	// its beginning. Measuring it needs a source that can seek.
	const sint32 start = stream.getPos();
	bool seekGood = stream.seek(0, IStream::end);
	vxassert(seekGood);
	sint64 length = sint64(stream.getPos()) - sint64(start);
	stream.seek(start, IStream::begin);

	// Four bytes serve two purposes: they tell XML from binary, and the push parser detects the
	// encoding from them.
	char head[4];
	stream.serialBuffer(reinterpret_cast<uint8*>(head), 4);
	length -= 4;

	// Only data beginning with an XML declaration, in upper or lower case, counts as XML here.
	// With binary accepted, a document that starts directly with its root element is taken as
	// binary.
	if (_AcceptBinary && strncasecmp(head, "<?xm", 4) != 0)
	{
		// The four bytes already read belong to the binary data, so the source goes back to where
		// it started.
		_BinarySource = &stream;
		stream.seek(start, IStream::begin);
		// Plain binary from here: the structure hooks are not even called.
		setXmlMode(false);
		return true;
	}

	_ErrorText.clear();
	XmlDetail::installErrorText(&_ErrorText);
	// A new parser context takes over this default, so it is set before the context is created.
	// Without it the error messages would have no line numbers to show.
	xmlLineNumbersDefault(1);

	_Parser = xmlCreatePushParserCtxt(nullptr, nullptr, head, 4, nullptr);
	vxassert(_Parser);
	if (_Parser == nullptr)
	{
		// release clears _SourceName, so the name is copied before the call.
		const std::string source = _SourceName;
		release();
		throwSyntax(source, "XML: Cannot create the parser");
	}
	// Outside data: no entity substitution, no DTD loading, no network. Blank text nodes follow
	// the library's default. Short texts live in their nodes (a third fewer allocations on a
	// large document): the trees are read, never edited in place.
	int options = XML_PARSE_NONET | XML_PARSE_COMPACT;
	if (!_Parser->keepBlanks)
		options |= XML_PARSE_NOBLANKS;
	xmlCtxtUseOptions(_Parser, options);
	// Replaced before the first xmlParseChunk, so that no element is created without the line
	// handling.
	if (_Parser->sax)
		_Parser->sax->startElementNs = startElementWithLine;

	try
	{
		char chunk[1024];
		if (length < 0)
			length = 0;
		bool failed = false;
		// A source of 2000 bytes has 1996 left after the head: one round takes 1024 and the final
		// call below takes 972.
		while (!failed && length > 1023)
		{
			stream.serialBuffer(reinterpret_cast<uint8*>(chunk), 1024);
			length -= 1024;
			failed = xmlParseChunk(_Parser, chunk, 1024, 0) != 0;
		}
		if (!failed)
		{
			// This call is made even when no bytes are left, since its last argument of 1 tells
			// the parser that the document ends here. Only then does it report elements left open.
			stream.serialBuffer(reinterpret_cast<uint8*>(chunk), uint32(length));
			failed = xmlParseChunk(_Parser, chunk, int(length), 1) != 0;
		}
		// The reason and the name are copied out before release, which clears both members.
		if (failed || _Parser->myDoc == nullptr)
		{
			// Nothing of a broken document stays readable.
			std::string reason = _ErrorText;
			const std::string source = _SourceName;
			// Cut between elements, the library tells of extra content at the end: say what it is.
			if (_Parser->errNo == XML_ERR_DOCUMENT_END && _Parser->nameNr > 0 && _Parser->name)
				reason += std::string(reason.empty() || reason.back() == '\n' ? "" : "\n") +
				          "the document ends inside <" + reinterpret_cast<const char*>(_Parser->name) +
				          ">: it is cut short";
			release();
			throwSyntax(source, reason);
		}
	}
	catch (const EXmlParsingError&)
	{
		// Thrown just above, after release, so it passes through unchanged.
		throw;
	}
	catch (...)
	{
		// The source itself may throw while it is being read; the partly built tree and the parser
		// must not stay behind.
		release();
		throw;
	}

	// The tree changes owner: the parser forgets it, so that release frees it once, through
	// _Document.
	_Document = _Parser->myDoc;
	_Parser->myDoc = nullptr;
	return true;
}

// Null before a successful init and in binary mode, where no tree exists.
xmlNodePtr CIXml::getRootNode() const
{
	return _Document ? xmlDocGetRootElement(_Document) : nullptr;
}

// The test is on the finished document, not on the parser, so it also fails after an init that
// threw.
bool CIXml::hasParser(const char* message) const
{
	if (_Document == nullptr)
	{
		vxerror("%s", message);
		return false;
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// Values

void CIXml::throwMissingKeyword() const
{
	// Names the element that is open now, so it must be called before the cursors move.
	throwSyntax(
	    _SourceName,
	    formatReason("Vyx XML Syntax error in block line %d \nMissing keywords in text child node in the node %s",
	                 nodeLine(_CurrentElement), nodeName(_CurrentElement)));
}

// Drops the result of readValue: after a misuse the caller's string simply keeps its old contents.
void CIXml::serialSeparatedBufferIn(std::string& value, bool checkSeparator)
{
	readValue(value, checkSeparator);
}

// Fetches the next piece of text for the value methods. False means misuse, with value untouched;
// data that is missing throws instead. With checkSeparator a text is cut into tokens, without it
// the whole remainder is taken.
bool CIXml::readValue(std::string& value, bool checkSeparator)
{
	vxassert(isReading());
	if (!hasParser("Output stream has not been initialized"))
		return false;
	if (_CurrentElement == nullptr || _CurrentElement->type != XML_ELEMENT_NODE)
	{
		vxerror("Error, the stream don't use XML streaming properly");
		return false;
	}

	if (!_Header.isOpen())
	{
		// A loaded text is kept across calls, so that several tokens can be read from one node. It
		// is replaced only after a push or a pop has emptied it.
		if (_ContentText.empty())
		{
			// An element without children, such as an empty S, yields an empty string rather than
			// an error.
			if (_CurrentNode == nullptr)
			{
				value.clear();
				return true;
			}
			// Comments, elements and CDATA sections are passed over. If no text node follows,
			// _ContentText stays empty and the size test below throws.
			while (_CurrentNode && _CurrentNode->type != XML_TEXT_NODE)
				_CurrentNode = _CurrentNode->next;
			if (_CurrentNode)
			{
				_ContentText = _CurrentNode->content ? reinterpret_cast<const char*>(_CurrentNode->content) : "";
				_ContentIndex = 0;
			}
		}

		const uint32 size = uint32(_ContentText.size());
		if (checkSeparator)
		{
			// Separators before a token (a line break at the start of a text) make no token.
			while (_ContentIndex < size && isTokenBlank(_ContentText[_ContentIndex]))
				++_ContentIndex;
		}
		// Reached when the tokens are used up, and also when only blanks were left.
		if (_ContentIndex >= size)
			throwMissingKeyword();

		if (checkSeparator)
		{
			// With the text "12 34\n" the first call gives "12" and moves the index to 3, the
			// second gives "34" and moves it to 6, and a third one throws.
			uint32 end = _ContentIndex;
			while (end < size && _ContentText[end] != ' ' && _ContentText[end] != '\n')
				++end;
			value.assign(_ContentText, _ContentIndex, end - _ContentIndex);
			_ContentIndex = end < size ? end + 1 : end;
		}
		else
		{
			// Blanks and line breaks stay part of the value, which is what strings need.
			value.assign(_ContentText, _ContentIndex, std::string::npos);
			_ContentIndex = size;
		}
	}
	else if (const std::string* attribute = _Header.nextAttribute())
	{
		std::string text;
		if (!getPropertyText(text, _CurrentElement, attribute->c_str()))
			throwSyntax(_SourceName,
			            formatReason("Vyx XML Syntax error in block line %d\nAttribute ", nodeLine(_CurrentElement)) +
			                "\"" + *attribute + "\" is missing in node \"" + nodeName(_CurrentElement) + "\"");
		value = text;
		// The pending name is given up only after its value was found.
		_Header.attributeUsed();
	}
	else
	{
		// The header is open but no attribute was named, so there is no telling where the value
		// should come from.
		vxerror("Error, the stream don't use XML streaming properly");
		return false;
	}
	return true;
}

double CIXml::parseDouble(const std::string& text) const
{
	return scanDouble(text.c_str());
}

// A number: the binary source's own, else the next token through parse; untouched when none.
template <class T, class Parse> void CIXml::serialNumber(T& b, Parse parse)
{
	if (_BinarySource)
		return _BinarySource->serial(b);
	std::string token;
	if (!readValue(token, true))
		return;
	b = parse(token);
}

// The small integer types share textToInt and are then narrowed without a range check: for uint8,
// "300" becomes 44 and "-1" becomes 255.
void CIXml::serial(uint8& b)
{
	serialNumber(b, [](const std::string& t) { return uint8(textToInt(t)); });
}

void CIXml::serial(sint8& b)
{
	serialNumber(b, [](const std::string& t) { return sint8(textToInt(t)); });
}

void CIXml::serial(uint16& b)
{
	serialNumber(b, [](const std::string& t) { return uint16(textToInt(t)); });
}

void CIXml::serial(sint16& b)
{
	serialNumber(b, [](const std::string& t) { return sint16(textToInt(t)); });
}

// Has its own conversion because textToInt would stop at 2147483647, whereas "4000000000" is a
// valid value here.
void CIXml::serial(uint32& b)
{
	serialNumber(b, [](const std::string& t) { return textToUint32(t); });
}

void CIXml::serial(sint32& b)
{
	serialNumber(b, [](const std::string& t) { return sint32(textToInt(t)); });
}

void CIXml::serial(uint64& b)
{
	serialNumber(b, [](const std::string& t) { return uint64(atoiInt64(t.c_str(), 10)); });
}

void CIXml::serial(sint64& b)
{
	serialNumber(b, [](const std::string& t) { return atoiInt64(t.c_str(), 10); });
}

void CIXml::serial(float& b)
{
	serialNumber(b, [this](const std::string& t) { return float(parseDouble(t)); });
}

void CIXml::serial(double& b)
{
	serialNumber(b, [this](const std::string& t) { return parseDouble(t); });
}

void CIXml::serial(bool& b)
{
	if (_BinarySource)
		return _BinarySource->serial(b);
	// Read as a number, so "0" is false and "1" is true; a word such as "true" has no digits and
	// reads as false.
	serialBit(b);
}

void CIXml::serial(char& b)
{
	if (_BinarySource)
		return _BinarySource->serial(b);
	std::string token;
	if (!readValue(token, true))
		return;
	// The length is counted in bytes, so a character that takes several bytes in UTF-8 is refused
	// too.
	if (token.size() != 1)
		throwSyntax(_SourceName,
		            formatReason("Vyx XML Syntax error in block line %d \nValue is not a char in the node named %s",
		                         nodeLine(_CurrentElement), nodeName(_CurrentElement)));
	b = token[0];
}

void CIXml::serial(std::string& b)
{
	if (_BinarySource)
		return _BinarySource->serial(b);
	vxassert(isReading());
	// An attribute holds just this string. In text it sits in an S element of its own, otherwise
	// its blanks could not be told from the separators of neighbouring values.
	if (_Header.isOpen())
		serialSeparatedBufferIn(b, false);
	else
	{
		xmlPush("S");
		serialSeparatedBufferIn(b, false);
		xmlPop();
	}
}

void CIXml::serial(ucstring& b)
{
	if (_BinarySource)
		return _BinarySource->serial(b);
	vxassert(isReading());
	// The tree holds UTF-8, so the text is read as a plain string first and converted afterwards.
	std::string utf8;
	serial(utf8);
	b.fromUtf8(utf8);
}

void CIXml::serialBuffer(uint8* buf, uint32 len)
{
	if (_BinarySource)
		return _BinarySource->serialBuffer(buf, len);
	// Two bytes 1 and 2 are expected as a BUFFER element with two ELM children holding "1" and
	// "2". A length of 0 still needs an empty BUFFER element.
	xmlPush("BUFFER");
	for (uint32 i = 0; i < len; ++i)
	{
		xmlPush("ELM");
		serial(buf[i]);
		xmlPop();
	}
	xmlPop();
}

void CIXml::serialBit(bool& bit)
{
	if (_BinarySource)
		return _BinarySource->serialBit(bit);
	// Starts at 0, so the bit becomes false if the read is refused as misuse.
	uint8 u = 0;
	serial(u);
	bit = u != 0;
}

uint32 CIXml::readCount()
{
	sint32 count;
	serial(count);
	// The count is read as signed so that a negative one shows itself and is refused here, before
	// it could turn into a huge unsigned size.
	if (count < 0)
		throw EInvalidDataStream(*this, "Invalid data format");
	return uint32(count);
}

void CIXml::readBufferNode(std::vector<uint8>& bytes, uint32 len)
{
	// One BUFFER node holds the bytes; a count it cannot hold is refused before allocating.
	xmlPush("BUFFER");
	// After the push the current element is BUFFER itself, so its children are counted, and it is
	// the node named in the error.
	if (countChildren(_CurrentElement, "ELM") < len)
		throwMissingKeyword();
	bytes.resize(len);
	for (uint32 i = 0; i < len; ++i)
	{
		xmlPush("ELM");
		serial(bytes[i]);
		xmlPop();
	}
	xmlPop();
}

void CIXml::serialCont(std::vector<uint8>& cont)
{
	if (_BinarySource)
		return _BinarySource->serialCont(cont);
	uint32 n = readCount();
	// A count of 0 is followed by no BUFFER element at all, so none is looked for.
	cont.clear();
	if (n)
		readBufferNode(cont, n);
}

void CIXml::serialCont(std::vector<sint8>& cont)
{
	if (_BinarySource)
		return _BinarySource->serialCont(cont);
	// The bytes are stored unsigned and converted on the way out: 255 becomes -1.
	std::vector<uint8> bytes;
	serialCont(bytes);
	cont.assign(bytes.begin(), bytes.end());
}

void CIXml::serialCont(std::vector<bool>& cont)
{
	if (_BinarySource)
		return _BinarySource->serialCont(cont);
	uint32 n = readCount();
	cont.clear();
	if (n == 0)
		return;
	std::vector<uint8> bytes;
	// Eight flags share a byte: 10 flags take (10 + 7) / 8 = 2 bytes.
	readBufferNode(bytes, uint32((uint64(n) + 7) / 8));
	cont.resize(n);
	// The lowest bit comes first, so flag 9 is bit 1 of byte 1.
	for (uint32 i = 0; i < n; ++i)
		cont[i] = (bytes[i >> 3] >> (i & 7)) & 1;
}

bool CIXml::seek(sint32 offset, SeekOrigin origin)
{
	if (_BinarySource)
		return _BinarySource->seek(offset, origin);
	return IStream::seek(offset, origin);
}

sint32 CIXml::getPos() const
{
	if (_BinarySource)
		return _BinarySource->getPos();
	return IStream::getPos();
}

std::string CIXml::getStreamName() const
{
	if (_BinarySource)
		return _BinarySource->getStreamName();
	return _SourceName;
}

// 0 stands for an unknown size in XML mode. IStream::serialMemStream tests for it and then reads
// the data before it sizes its target.
uint32 CIXml::getStreamSize() const
{
	if (_BinarySource)
		return _BinarySource->getStreamSize();
	return 0;
}

// ---------------------------------------------------------------------------------------------
// Structure

bool CIXml::xmlPushBeginInternal(const char* name)
{
	vxassert(isReading());
	if (_BinarySource)
		return true;
	if (!hasParser("Output stream has not been initialized."))
		return false;
	// The header of the enclosing element must be ended before a child can be opened.
	if (const char* misuse = _Header.checkClosed())
	{
		vxerror("%s", misuse);
		return false;
	}

	// At the top (first push, or after the root was popped) the search starts at the root; inside
	// an element with nothing left the node is missing.
	const bool atTop = _CurrentElement == nullptr || _CurrentElement->type != XML_ELEMENT_NODE;
	// Popping the root leaves the document node as the current element, because it is the root's
	// parent; hence the test of the type and not just of null.
	if (_CurrentNode == nullptr && atTop)
	{
		xmlNodePtr root = xmlDocGetRootElement(_Document);
		if (root == nullptr)
			throwSyntax(_SourceName, "Vyx XML Syntax error : no root node found.");
		if (root->type != XML_ELEMENT_NODE || !isNamed(root, name))
			throwSyntax(_SourceName, std::string("Vyx XML Syntax error : root node has the wrong name : \"") +
			                             nodeName(root) + "\" should have \"" + (name ? name : "") + "\"");
		_CurrentNode = root;
	}

	// The search only goes forward and passes over whatever does not match. With children A, B and
	// C, pushing C skips A and B, and a later push of A in the same element fails.
	xmlNodePtr found = _CurrentNode;
	while (found && !(found->type == XML_ELEMENT_NODE && isNamed(found, name)))
		found = found->next;
	if (found == nullptr)
	{
		_CurrentNode = nullptr;
		throwSyntax(
		    _SourceName,
		    formatReason("Vyx XML Syntax error in block line %d \nCan't open the node named %s in node named %s",
		                 atTop ? 0 : nodeLine(_CurrentElement), name ? name : "",
		                 atTop ? "" : nodeName(_CurrentElement)));
	}

	// Reading goes on inside the found element: attributes first, while the header is open, then
	// its children from the first one. What was left of the parent's text is dropped.
	_CurrentElement = found;
	_CurrentNode = found->children;
	_Header.open();
	_ContentText.clear();
	_ContentIndex = 0;
	return true;
}

bool CIXml::xmlPushEndInternal()
{
	vxassert(isReading());
	if (_BinarySource)
		return true;
	if (!hasParser("Output stream has not been initialized."))
		return false;
	// Once the header is ended, values come from the text of the element instead of its
	// attributes.
	if (const char* misuse = _Header.end())
	{
		vxerror("%s", misuse);
		return false;
	}
	return true;
}

bool CIXml::xmlPopInternal()
{
	vxassert(isReading());
	if (_BinarySource)
		return true;
	if (!hasParser("Output stream has not been initialized."))
		return false;
	if (const char* misuse = _Header.checkPop())
	{
		vxerror("%s", misuse);
		return false;
	}
	if (_CurrentElement == nullptr || _CurrentElement->type != XML_ELEMENT_NODE)
	{
		vxerror("Error, the stream don't use XML streaming properly");
		return false;
	}
	// Tokens of the popped element that nobody read are discarded, so that the parent starts with
	// its own next text.
	_ContentText.clear();
	_ContentIndex = 0;
	// Taken before _CurrentElement changes, since the sibling is reached through the element being
	// left. The parent goes on behind it.
	_CurrentNode = _CurrentElement->next;
	_CurrentElement = _CurrentElement->parent;
	return true;
}

bool CIXml::xmlSetAttribInternal(const char* name)
{
	vxassert(isReading());
	if (_BinarySource)
		return true;
	if (!hasParser("Output stream has not been initialized."))
		return false;
	// Only the name is noted. readValue looks the attribute up by it, so the order of attributes
	// in the document does not matter.
	if (const char* misuse = _Header.setAttrib(name))
	{
		vxerror("%s", misuse);
		return false;
	}
	return true;
}

bool CIXml::xmlBreakLineInternal()
{
	// Line breaks and comments carry no data, so reading accepts both calls without moving the
	// cursors.
	return true;
}

bool CIXml::xmlCommentInternal(const char*)
{
	return true;
}

// ---------------------------------------------------------------------------------------------
// Node helpers

namespace
{
// The first node from node on, along its siblings, that has the name or the type.
xmlNodePtr firstFrom(xmlNodePtr node, const char* name)
{
	while (node && !isNamed(node, name))
		node = node->next;
	return node;
}

xmlNodePtr firstFrom(xmlNodePtr node, xmlElementType type)
{
	while (node && node->type != type)
		node = node->next;
	return node;
}

template <class TKey> uint32 countFrom(xmlNodePtr node, TKey key)
{
	uint32 n = 0;
	// Each search resumes at the sibling after the last match, so one pass over the siblings is
	// enough.
	for (node = firstFrom(node, key); node; node = firstFrom(node->next, key))
		++n;
	return n;
}
} // namespace

// Together with getNextChildNode this walks the matching children: the node returned last is
// passed in to get the next, until null comes back. The cursors of the stream are not involved.
xmlNodePtr CIXml::getFirstChildNode(xmlNodePtr parent, const char* childName)
{
	return parent ? firstFrom(parent->children, childName) : nullptr;
}

xmlNodePtr CIXml::getNextChildNode(xmlNodePtr last, const char* childName)
{
	return last ? firstFrom(last->next, childName) : nullptr;
}

xmlNodePtr CIXml::getFirstChildNode(xmlNodePtr parent, xmlElementType type)
{
	return parent ? firstFrom(parent->children, type) : nullptr;
}

xmlNodePtr CIXml::getNextChildNode(xmlNodePtr last, xmlElementType type)
{
	return last ? firstFrom(last->next, type) : nullptr;
}

int CIXml::getLineNumber(const xmlNode* node)
{
	if (!node)
		return 0;
	// 65535 alone is ambiguous: it is either the true line or the mark of a larger one. Only with
	// psvi set is the larger line known; otherwise the library answers.
	if (node->type == XML_ELEMENT_NODE && node->line == USHRT_MAX && node->psvi)
		return int(reinterpret_cast<ptrdiff_t>(node->psvi));
	return int(xmlGetLineNo(node));
}

uint32 CIXml::countChildren(xmlNodePtr node, const char* childName)
{
	return node ? countFrom(node->children, childName) : 0;
}

uint32 CIXml::countChildren(xmlNodePtr node, xmlElementType type)
{
	return node ? countFrom(node->children, type) : 0;
}

// On failure result keeps its old value. An attribute that exists but is empty counts as found.
bool CIXml::getPropertyText(std::string& result, xmlNodePtr node, const char* property)
{
	if (node == nullptr || property == nullptr)
		return false;
	xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(property));
	if (value == nullptr)
		return false;
	result = reinterpret_cast<const char*>(value);
	// xmlGetProp returns an allocated copy that belongs to the caller.
	xmlFree(value);
	return true;
}

int CIXml::getIntProperty(xmlNodePtr node, const char* property, int defaultValue)
{
	std::string text;
	if (!getPropertyText(text, node, property))
		return defaultValue;
	CSString trimmed = CSString(text).trim();
	int value = int(trimmed.parseInt32());
	// A parsed 0 is believed only if the text is exactly "0"; "00" gives a warning and the
	// default. Blanks around the number are trimmed first, so " 12 " gives 12.
	if (value == 0 && trimmed != "0")
	{
		vxwarning("bad integer value: %s", trimmed.c_str());
		return defaultValue;
	}
	return value;
}

float CIXml::getFloatProperty(xmlNodePtr node, const char* property, float defaultValue)
{
	std::string text;
	if (!getPropertyText(text, node, property))
		return defaultValue;
	// The default replaces only a missing attribute; the text of an existing one is converted
	// without a check.
	return float(CSString(text).trim().parseDouble());
}

std::string CIXml::getStringProperty(xmlNodePtr node, const char* property, const std::string& defaultValue)
{
	std::string text;
	if (!getPropertyText(text, node, property))
		return defaultValue;
	return text;
}

bool CIXml::getContentText(std::string& result, xmlNodePtr node)
{
	if (node == nullptr)
		return false;
	// Collects the text of all descendants, not just the node's own: an element with "x" followed
	// by a child holding "y" gives "xy". The copy is the caller's to free.
	xmlChar* content = xmlNodeGetContent(node);
	if (content == nullptr)
		return false;
	result = reinterpret_cast<const char*>(content);
	xmlFree(content);
	return true;
}

} // namespace VXMISC
