// The header block of sheet files.
#include "vyx/dorvain/header.h"

#include <cstdio>
#include <ctime>

#include <libxml/xmlmemory.h>

#include "dorvain_private.h"
#include "vyx/dorvain/form_warning.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/win_thread.h"

using namespace VXMISC;

namespace VXDORVAIN
{

namespace
{
const xmlChar* X(const char* text)
{
	return reinterpret_cast<const xmlChar*>(text);
}

// The whole text of the first child element of that name (its text and CDATA, around any XML
// comment); empty when none.
std::string childText(xmlNodePtr root, const char* name)
{
	// The element is looked up again by name on each call, so when COMMENTS or LOG is repeated in
	// a sheet, the first one counts and the others are ignored.
	xmlNodePtr element = CIXml::getFirstChildNode(root, name);
	if (!element)
		return std::string();
	// libxml2 returns an allocated buffer here, so the text is copied into a std::string before
	// xmlFree gives the buffer back.
	xmlChar* content = xmlNodeGetContent(element);
	std::string text = content ? reinterpret_cast<const char*>(content) : "";
	xmlFree(content);
	return text;
}
} // namespace

CFileHeader::CFileHeader() : MajorVersion(0), MinorVersion(0), State(Modified) {}

void CFileHeader::read(xmlNodePtr root)
{
	std::string value;
	MajorVersion = 0;
	MinorVersion = 0;
	if (getProp(root, "Version", value))
	{
		int major = 0, minor = 0;
		// Both numbers are required: "1.12" gives major 1 and minor 12, while "5" converts one
		// number and is reported. The minor part is an integer, not a fraction, so 1.12 is later
		// than 1.2.
		if (sscanf(value.c_str(), "%d.%d", &major, &minor) != 2)
			warning(true, "read", "XML Syntax error in TYPE block line %d, the Version argument is invalid.",
			        nodeLine(root));
		MajorVersion = major;
		MinorVersion = minor;
	}

	// A block without a State attribute counts as modified, just as one without Version counts as
	// 0.0.
	State = Modified;
	if (getProp(root, "State", value))
	{
		if (value == "modified")
			State = Modified;
		else if (value == "checked")
			State = Checked;
		else
			warning(true, "read", "XML Syntax error in TYPE block line %d, the State argument is invalid.",
			        nodeLine(root));
	}

	Comments = childText(root, "COMMENTS");
	Log = childText(root, "LOG");
}

void CFileHeader::write(xmlNodePtr root) const
{
	char version[64];
	snprintf(version, sizeof(version), "%d.%d", int(MajorVersion), int(MinorVersion));
	xmlSetProp(root, X("Version"), X(version));
	xmlSetProp(root, X("State"), X(State == Checked ? "checked" : "modified"));
	if (!Comments.empty())
	{
		// The text goes in as a separate text node because the content argument of xmlNewChild
		// expects entities to be escaped already, while xmlNewText takes raw text such as "a & b".
		xmlNodePtr node = xmlNewChild(root, nullptr, X("COMMENTS"), nullptr);
		xmlAddChild(node, xmlNewText(X(Comments.c_str())));
	}
	if (!Log.empty())
	{
		xmlNodePtr node = xmlNewChild(root, nullptr, X("LOG"), nullptr);
		xmlAddChild(node, xmlNewText(X(Log.c_str())));
	}
}

void CFileHeader::addLog(const char* text)
{
	if (!Log.empty())
		Log += "\n";
	time_t now = time(nullptr);
	tm local;
	char date[64] = "";
	if (localtime_r(&now, &local))
	{
		// strftime's "%a %b %d %H:%M:%S %Y" with the "C" names of days and months.
		static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
		static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
		                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
		// The range test guards the two name tables. When it fails, or localtime_r does, date
		// stays empty and the entry starts at " (".
		if (local.tm_wday >= 0 && local.tm_wday < 7 && local.tm_mon >= 0 && local.tm_mon < 12)
			snprintf(date, sizeof(date), "%s %s %02d %02d:%02d:%02d %d", days[local.tm_wday], months[local.tm_mon],
			         local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
	}
	Log += date;
	Log += " (";
	// Without a current thread the entry keeps an empty pair of parentheses.
	IThread* thread = IThread::getCurrentThread();
	if (thread)
		Log += thread->getUserName();
	Log += ") ";
	if (text)
		Log += text;
}

void CFileHeader::setComments(const char* text)
{
	Comments = text ? text : "";
}

const char* CFileHeader::getStateString(TState state)
{
	// These capitalised words differ from the lowercase ones in the State attribute, and read
	// compares exactly, so they can't be used in its place.
	return state == Checked ? "Checked" : "Modified";
}

void CFileHeader::warning(bool exception, const char* function, const char* format, ...) const
{
	VX_DORVAIN_FORMAT(message, format);
	VXDORVAIN::warning(exception, "(CFileHeader::%s) : %s", function, message);
}

} // namespace VXDORVAIN
