// COXml: the serialisation stream that writes objects as an XML document. The same serial()
// methods run against it; their nodes, attributes and values build a libxml2 tree in memory,
// written to the bound output stream on flush or destruction.
#ifndef VX_O_XML_H
#define VX_O_XML_H

#include <string>

#include <libxml/tree.h>

#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/xml_header.h"

namespace VXMISC
{

namespace XmlDetail
{
// libxml2's generic error function is process-wide library state. A stream installs its text as
// the receiver of the messages; the receiver is dropped (and the default function restored) when
// the stream lets it go, so a message never reaches a stream that no longer exists.
void installErrorText(std::string* text);
void detachErrorText(std::string* text);
} // namespace XmlDetail

class COXml : public IStream
{
public:
	COXml();
	// Writes the document to the bound stream (errors are logged, never thrown).
	~COXml() override;

	COXml(const COXml&) = delete;
	COXml& operator=(const COXml&) = delete;

	// Binds the output stream; false (nothing else changed) for an input stream. The stream
	// must outlive this one, since destruction writes to it.
	bool init(IStream* stream, const char* version = "1.0");

	// The document being built, created when it does not exist yet.
	xmlDocPtr getXmlDocument();

	// Writes the document to the bound stream and frees it. The bound stream's write errors
	// propagate (the document is freed all the same).
	void flush();

	const char* getErrorText() const { return _ErrorText.c_str(); }

	// False when text holds a line feed: such a value cannot go into an attribute.
	static bool isAttributeSafe(const char* text);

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

	void serialBuffer(uint8* buf, uint32 len) override;
	void serialBit(bool& bit) override;

	// The one way a value reaches the tree: the waiting attribute in a header, else the text
	// of the current node.
	void serialSeparatedBufferOut(const char* value);

protected:
	bool xmlPushBeginInternal(const char* name) override;
	bool xmlPushEndInternal() override;
	bool xmlPopInternal() override;
	bool xmlSetAttribInternal(const char* name) override;
	bool xmlBreakLineInternal() override;
	bool xmlCommentInternal(const char* text) override;

private:
	// The gathered text values become one text node of the current node.
	void flushContentString();
	bool checkBound();
	void forgetDocument();

	IStream* _OutputStream;
	xmlDocPtr _Document;
	std::string _Version;
	xmlNodePtr _CurrentNode;
	XmlDetail::CHeader _Header;
	std::string _ContentText;
	std::string _ErrorText;
};

} // namespace VXMISC

#endif
