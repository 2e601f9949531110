// CIXml: the serialisation stream that reads back what COXml writes. The whole input stream is
// parsed at init; the serial() calls then find their nodes by name in document order and take
// their values from attributes or from the text of the current node. Built with the binary
// fallback, a stream that does not start an XML declaration is read as binary.
#ifndef VX_I_XML_H
#define VX_I_XML_H

#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/xml_header.h"

namespace VXMISC
{

struct EXmlParsingError : public EStream
{
	explicit EXmlParsingError(const std::string& reason) : EStream(reason) {}
};

class CIXml : public IStream
{
public:
	CIXml();
	explicit CIXml(bool acceptBinary);
	~CIXml() override;

	CIXml(const CIXml&) = delete;
	CIXml& operator=(const CIXml&) = delete;

	// Loads and parses the whole stream (from its position to its end). Malformed XML throws
	// EXmlParsingError with libxml2's messages. The stream must support seek and getPos.
	bool init(IStream& stream);
	// Frees the parsed document and forgets every node.
	void release();

	// The parsed document's root element; null when nothing is parsed.
	xmlNodePtr getRootNode() const;

	using IStream::serial;
	void serial(ucstring& b) override;
	void serial(std::string& b) override;
	void serial(char& b) override;
	void serial(bool& b) override;
	void serial(double& b) override;
	void serial(float& b) override;
	void serial(sint64& b) override;
	void serial(uint64& b) override;
	void serial(sint32& b) override;
	void serial(uint32& b) override;
	void serial(sint16& b) override;
	void serial(uint16& b) override;
	void serial(sint8& b) override;
	void serial(uint8& b) override;

	using IStream::serialCont;
	void serialCont(std::vector<bool>& cont) override;
	void serialCont(std::vector<sint8>& cont) override;
	void serialCont(std::vector<uint8>& cont) override;

	void serialBuffer(uint8* buf, uint32 len) override;
	void serialBit(bool& bit) override;

	// In the binary fallback these are the underlying stream's, so its size checks hold.
	bool seek(sint32 offset, SeekOrigin origin) override;
	sint32 getPos() const override;
	std::string getStreamName() const override;
	uint32 getStreamSize() const override;

	// The single source of every value: the waiting attribute in a header, else the next token
	// (with checkSeparator) or the rest (without) of the current node's text.
	void serialSeparatedBufferIn(std::string& value, bool checkSeparator = true);

	const char* getErrorText() const { return _ErrorText.c_str(); }

	// Node helpers (names compared exactly).
	static xmlNodePtr getFirstChildNode(xmlNodePtr parent, const char* childName);
	static xmlNodePtr getNextChildNode(xmlNodePtr last, const char* childName);
	static xmlNodePtr getFirstChildNode(xmlNodePtr parent, xmlElementType type);
	static xmlNodePtr getNextChildNode(xmlNodePtr last, xmlElementType type);
	static uint32 countChildren(xmlNodePtr node, const char* childName);
	static uint32 countChildren(xmlNodePtr node, xmlElementType type);
	// The line of a node in its document, past 65535 lines too; 0 for none.
	static int getLineNumber(const xmlNode* node);

	static bool getPropertyText(std::string& result, xmlNodePtr node, const char* property);
	static int getIntProperty(xmlNodePtr node, const char* property, int defaultValue);
	static float getFloatProperty(xmlNodePtr node, const char* property, float defaultValue);
	static std::string getStringProperty(xmlNodePtr node, const char* property, const std::string& defaultValue);
	static bool getContentText(std::string& result, xmlNodePtr node);
	// The same queries under the names the primitive code uses.
	static bool getPropertyString(std::string& result, xmlNodePtr node, const char* property)
	{
		return getPropertyText(result, node, property);
	}
	static bool getContentString(std::string& result, xmlNodePtr node) { return getContentText(result, node); }

protected:
	bool xmlPushBeginInternal(const char* name) override;
	bool xmlPushEndInternal() override;
	bool xmlPopInternal() override;
	bool xmlSetAttribInternal(const char* name) override;
	bool xmlBreakLineInternal() override;
	bool xmlCommentInternal(const char* text) override;

private:
	// False, value untouched, when nothing can be read (reported).
	bool readValue(std::string& value, bool checkSeparator);
	uint32 readCount();
	void readBufferNode(std::vector<uint8>& bytes, uint32 len);
	[[noreturn]] void throwMissingKeyword() const;
	bool hasParser(const char* message) const;
	// Parses a value in the "C" conventions.
	double parseDouble(const std::string& text) const;
	template <class T, class Parse> void serialNumber(T& b, Parse parse);

	xmlParserCtxtPtr _Parser;
	// The parsed document, taken over from the parser; freed by release.
	xmlDocPtr _Document;
	xmlNodePtr _CurrentElement;
	xmlNodePtr _CurrentNode;
	XmlDetail::CHeader _Header;
	std::string _ContentText;
	uint32 _ContentIndex;
	std::string _ErrorText;
	bool _AcceptBinary;
	IStream* _BinarySource;
	// The name of the stream parsed, which the errors of the values read from it carry.
	std::string _SourceName;
};

} // namespace VXMISC

#endif
